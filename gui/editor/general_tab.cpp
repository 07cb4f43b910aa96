#include "gui/editor/general_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/editor/general.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/widgets.h"

using namespace orl;

namespace {

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool editable) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(editable);
    box->addItems(items);
    if (editable) box->setCompleter(nullptr);
    box->setMinimumContentsLength(9);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

GeneralTab::GeneralTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Panel1"));

    // --- SIM, address, numbers, profile ------------------------------------------------------
    auto* numbers = new QGroupBox(this);
    auto* form = new QFormLayout(numbers);
    form->setLabelAlignment(Qt::AlignLeft);
    Edit8 = namedEdit(numbers, "Edit8");
    Edit8->setMaxLength(4);
    showPasswordAsStars(Edit8);
    MaskEdit4 = namedEdit(numbers, "MaskEdit4");
    MaskEdit4->setInputMask(QStringLiteral("9999;_"));
    ComboBox4 = combo(numbers, "ComboBox4", {}, false);
    Edit1 = namedEdit(numbers, "Edit1");
    Edit2 = namedEdit(numbers, "Edit2");
    Edit3 = namedEdit(numbers, "Edit3");
    Edit4 = namedEdit(numbers, "Edit4");
    const QString hint = QString::fromUtf8(
        "Разрещённые символы 0,1,2,3,4,5\r6,7,8,9,+,*,#\rМаксимум 15 символов");
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4}) {
        e->setMaxLength(general::kPhoneMaxLength);
        e->setToolTip(QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        e->setToolTipDuration(15000);
    }
    Edit4->setToolTip(QString());  // the incoming number shows no hint
    form->addRow(QString::fromUtf8("PIN-код"), Edit8);
    form->addRow(QString::fromUtf8("Адрес КЕДР"), MaskEdit4);
    form->addRow(QString::fromUtf8("Профили "), ComboBox4);
    form->addRow(QString::fromUtf8("Собственный номер"), Edit1);
    form->addRow(QString::fromUtf8("Номер сервиса службы SMS"), Edit2);
    form->addRow(QString::fromUtf8("Исходящий номер \"express\" баланса"), Edit3);
    form->addRow(QString::fromUtf8("Входящий номер \"express\" баланса"), Edit4);

    // --- telephone line ------------------------------------------------------------------------
    auto* line = new QGroupBox(this);
    auto* lineBox = new QVBoxLayout(line);
    CheckBox1 = flagBox(line, "CheckBox1", "Тональный набор", 7);
    CheckBox2 = flagBox(line, "CheckBox2", "Не контролировать 425 Гц", 6);
    CheckBox3 = flagBox(line, "CheckBox3", "Импульсный коэффициент 2", 5);
    CheckBox4 = flagBox(line, "CheckBox4", "Телефонная линия отключена", 3);
    CheckBox42 = flagBox(line, "CheckBox42", "Разрешить просмотр протокола обмена с модемом", 1);
    for (auto* b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox42}) lineBox->addWidget(b);
    auto* lineForm = new QFormLayout;
    ComboBox23 = combo(line, "ComboBox23",
                       {QString::fromUtf8("1 секунда"), QString::fromUtf8("2 секунды"),
                        QString::fromUtf8("4 секунды"), QString::fromUtf8("8 секунда"),
                        QString::fromUtf8("20 секунд"), QString::fromUtf8("30 секунд"),
                        QString::fromUtf8("60 секунд")},
                       true);
    ComboBox3 = combo(line, "ComboBox3",
                      {QString::fromUtf8("нет"), QString::fromUtf8("1 мин"),
                       QString::fromUtf8("5 мин"), QString::fromUtf8("10 минут"),
                       QString::fromUtf8("30 минут"), QString::fromUtf8("1 час")},
                      true);
    ComboBox9 = combo(line, "ComboBox9",
                      {QString::fromUtf8("1 минута"), QString::fromUtf8("2 минуты"),
                       QString::fromUtf8("4 минуты"), QString::fromUtf8("8 минут"),
                       QString::fromUtf8("16 минут"), QString::fromUtf8("30 минут"),
                       QString::fromUtf8("60 минут")},
                      true);
    lineForm->addRow(QString::fromUtf8("Задержка при дозвоне по тел. линии:"), ComboBox23);
    lineForm->addRow(QString::fromUtf8("Период проверки тел. линии"), ComboBox3);
    lineForm->addRow(QString::fromUtf8("Время \"приоритетного\" набора:"), ComboBox9);
    lineBox->addLayout(lineForm);
    lineBox->addStretch(1);

    // --- GSM: test periods and options ---------------------------------------------------------
    auto* gsm = new QGroupBox(this);
    auto* grid = new QGridLayout(gsm);
    const QStringList periods = {QString::fromUtf8("нет"),    QString::fromUtf8("10 минут"),
                                 QString::fromUtf8("30 минут"), QString::fromUtf8("1 час"),
                                 QString::fromUtf8("2 часа"), QString::fromUtf8("5 часов")};
    ComboBox1 = combo(gsm, "ComboBox1", periods, true);
    ComboBox2 = combo(gsm, "ComboBox2", periods, true);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QString::fromUtf8("Период теста 1"), gsm));
    periodRow->addWidget(ComboBox1);
    periodRow->addSpacing(12);
    periodRow->addWidget(new QLabel(QString::fromUtf8("Период теста 2"), gsm));
    periodRow->addWidget(ComboBox2);
    periodRow->addStretch(1);
    Button11 = new QPushButton(QString::fromUtf8("Дополнительные настройки"), gsm);
    Button11->setObjectName(QStringLiteral("Button11"));
    periodRow->addWidget(Button11);
    grid->addLayout(periodRow, 0, 0, 1, 2);
    CheckBox5 = flagBox(gsm, "CheckBox5", "Эмулироват", 7);
    CheckBox6 = flagBox(gsm, "CheckBox6", "Высокий приоритет при  эмуляции", 6);
    CheckBox7 = flagBox(gsm, "CheckBox7", "Использовать для получения времени собственный номер", 5);
    CheckBox8 = flagBox(gsm, "CheckBox8",
                        "Использовать для получения времени номер \"express\" баланса", 4);
    CheckBox9 = flagBox(gsm, "CheckBox9", "Доставка тестового 1 без снятия трубки", 1);
    CheckBox10 = flagBox(gsm, "CheckBox10", "Доставка тестового 2 без снятия трубки", 0);
    grid->addWidget(CheckBox5, 1, 0);
    grid->addWidget(CheckBox6, 1, 1);
    grid->addWidget(CheckBox9, 2, 0);
    grid->addWidget(CheckBox10, 2, 1);
    grid->addWidget(CheckBox7, 3, 0, 1, 2);
    grid->addWidget(CheckBox8, 4, 0, 1, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(numbers, 1);
    top->addWidget(line, 1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(top);
    page->addWidget(gsm);
    page->addStretch(1);

    // --- handlers ------------------------------------------------------------------------------
    connect(MaskEdit4, &QLineEdit::textChanged, this, [this] { MaskEdit4Change(); });
    for (auto* b : {CheckBox1, CheckBox2, CheckBox3, CheckBox42})
        connect(b, &QCheckBox::clicked, this, [this, b] { CheckBox1Click(b); });
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { CheckBox4Click(); });
    for (auto* b : {CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox9, CheckBox10})
        connect(b, &QCheckBox::clicked, this, [this, b] { CheckBox5Click(b); });

    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3}) {
        new ComboTyping(box, ctx_.typing,
                        {nullptr, [this, box] { ApplyPeriod(box); }, [this, box] { ShowPeriod(box); },
                         nullptr});
        connect(box, &QComboBox::activated, this, [this, box] { ComboBox1Change(box); });
    }
    new ComboTyping(ComboBox9, ctx_.typing,
                    {isDigit, [this] { ComboBox9Change(); },
                     [this] { ComboBox9->setEditText(qs(durationText(ctx_.config.general.priorityDialTime, Unit::Minutes))); },
                     nullptr});
    connect(ComboBox9, &QComboBox::activated, this, [this] { ctx_.typing = 0; ComboBox9Change(); });
    new ComboTyping(ComboBox23, ctx_.typing,
                    {isDigit, [this] { ComboBox23Change(); },
                     [this] { ComboBox23->setEditText(qs(durationText(ctx_.config.general.lineDialDelay, Unit::Seconds))); },
                     nullptr});
    connect(ComboBox23, &QComboBox::activated, this, [this] { ctx_.typing = 0; ComboBox23Change(); });

    auto phoneKeys = [](QChar c, int length) {
        return general::phoneKeyAllowed(c.unicode(), std::size_t(length));
    };
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) {
        new KeyFilter(e, phoneKeys);
        connect(e, &QLineEdit::textChanged, this, [this, e] { Edit1Change(e); });
        e->installEventFilter(this);
    }
    connect(Edit4, &QLineEdit::textChanged, this, [this] { Edit4Change(); });
    Edit4->installEventFilter(this);
    Edit8->installEventFilter(this);
    connect(ComboBox4, &QComboBox::activated, this, [this] { ComboBox4Change(); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    setAdditionalSettingsAvailable(false);
}

void GeneralTab::setAdditionalSettingsAvailable(bool on) { Button11->setEnabled(on); }

bool GeneralTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == Edit8) Edit8Exit();
        else if (watched == Edit4) Edit4Exit();
        else if (watched == Edit1 || watched == Edit2 || watched == Edit3)
            Edit1Exit(static_cast<QLineEdit*>(watched));
    }
    return QWidget::eventFilter(watched, event);
}

void GeneralTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    Refresh();
}

void GeneralTab::setChecked(QCheckBox* box, bool on) {
    QSignalBlocker block(box);
    box->setChecked(on);
}

void GeneralTab::Refresh() {
    refreshing_ = true;
    const auto& c = ctx_.config;
    const auto& g = c.general;
    {
        QSignalBlocker b1(Edit8), b2(MaskEdit4);
        Edit8->setText(fromModel(c.simPin));
        MaskEdit4->setText(fromModel(c.deviceAddress));
    }
    ComboBox1->setEditText(qs(periodText(g.testPeriod1)));
    ComboBox2->setEditText(qs(periodText(g.testPeriod2)));
    ComboBox3->setEditText(qs(periodText(g.lineCheckPeriod)));
    ComboBox9->setEditText(qs(durationText(g.priorityDialTime, Unit::Minutes)));
    ComboBox23->setEditText(qs(durationText(g.lineDialDelay, Unit::Seconds)));

    const auto en = general::enabledStates(c);
    setChecked(CheckBox1, g.lineFlags & 0x80);
    setChecked(CheckBox2, g.lineFlags & 0x40);
    setChecked(CheckBox3, g.lineFlags & 0x20);
    setChecked(CheckBox4, g.lineFlags & 0x08);
    setChecked(CheckBox42, g.lineFlags & 0x02);
    ComboBox23->setEnabled(en.comboLineDialDelay);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, CheckBox2, CheckBox3, ComboBox3})
        w->setEnabled(en.lineOptions);
    CheckBox5->setEnabled(en.emulation);
    CheckBox6->setEnabled(en.emulation);
    CheckBox9->setEnabled(en.test1NoPickup);
    CheckBox10->setEnabled(en.test2NoPickup);
    CheckBox7->setEnabled(en.timeFromOwn);
    CheckBox8->setEnabled(en.timeFromBalance);
    setChecked(CheckBox5, g.gsmFlags & 0x80);
    setChecked(CheckBox6, g.gsmFlags & 0x40);
    setChecked(CheckBox7, g.gsmFlags & 0x20);
    setChecked(CheckBox8, g.gsmFlags & 0x10);
    setChecked(CheckBox9, g.gsmFlags & 0x02);
    setChecked(CheckBox10, g.gsmFlags & 0x01);

    {
        QSignalBlocker block(ComboBox4);
        ComboBox4->clear();
        if (c.operatorProfiles.empty()) ComboBox4->addItem(QString::fromUtf8("Другой"), 0);
        for (const auto& p : c.operatorProfiles) ComboBox4->addItem(fromModel(p.name), p.number);
        // Select by the profile's own number, so a catalogue with gaps still shows the right one.
        ComboBox4->setCurrentIndex(ComboBox4->findData(int(g.operatorProfile)));
    }
    for (auto [e, s] : {std::pair{Edit1, &c.ownNumber}, {Edit2, &c.smsCentreNumber},
                        {Edit3, &c.balanceOutNumber}, {Edit4, &c.balanceInNumber}}) {
        QSignalBlocker block(e);
        e->setText(fromModel(*s));
    }
    refreshing_ = false;
}

void GeneralTab::MaskEdit4Change() {
    QString text = MaskEdit4->displayText();
    while (text.size() < 4) text += QLatin1Char('0');
    ctx_.config.deviceAddress = general::deviceAddressFromMask(toModel(text.left(4)));
}

void GeneralTab::CheckBox1Click(QCheckBox* box) {
    const int tag = box->property("Tag").toInt();
    general::setLineFlag(ctx_.config, tag, box->isChecked());
    const auto en = general::enabledStates(ctx_.config);
    ComboBox23->setEnabled(en.comboLineDialDelay);
    if (tag == 3) {
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, CheckBox2, CheckBox3, ComboBox3})
            w->setEnabled(en.lineOptions);
        CheckBox5->setEnabled(en.emulation);
        CheckBox6->setEnabled(en.emulation);
        if (!en.emulation) {
            setChecked(CheckBox5, false);
            setChecked(CheckBox6, false);
        }
    }
}

void GeneralTab::CheckBox4Click() {
    CheckBox1Click(CheckBox4);
    if (CheckBox4->isChecked() && onLineSwitchedOff) onLineSwitchedOff();
}

void GeneralTab::CheckBox5Click(QCheckBox* box) {
    const int tag = box->property("Tag").toInt();
    general::setGsmFlag(ctx_.config, tag, box->isChecked());
    if (box->isChecked() && box == CheckBox7) setChecked(CheckBox8, false);
    if (box->isChecked() && box == CheckBox8) setChecked(CheckBox7, false);
}

uint8_t& GeneralTab::periodField(QComboBox* box) {
    auto& g = ctx_.config.general;
    if (box == ComboBox1) return g.testPeriod1;
    if (box == ComboBox2) return g.testPeriod2;
    return g.lineCheckPeriod;
}

void GeneralTab::ApplyPeriod(QComboBox* box) {
    uint8_t& field = periodField(box);
    field = general::applyPeriodText(toModel(box->currentText()), field);
    ctx_.typing = 0;
    ShowPeriod(box);
    UpdateTestBoxes();
}

void GeneralTab::ShowPeriod(QComboBox* box) { box->setEditText(qs(periodText(periodField(box)))); }

void GeneralTab::ComboBox1Change(QComboBox* box) {
    // A choice from the list applies at once.
    ctx_.typing = 0;
    ApplyPeriod(box);
}

void GeneralTab::ComboBox9Change() {
    auto& g = ctx_.config.general;
    g.priorityDialTime = general::applyByteText(toModel(ComboBox9->currentText()), g.priorityDialTime);
    ctx_.typing = 0;
    ComboBox9->setEditText(qs(durationText(g.priorityDialTime, Unit::Minutes)));
}

void GeneralTab::ComboBox23Change() {
    auto& g = ctx_.config.general;
    g.lineDialDelay = general::applyByteText(toModel(ComboBox23->currentText()), g.lineDialDelay);
    ctx_.typing = 0;
    ComboBox23->setEditText(qs(durationText(g.lineDialDelay, Unit::Seconds)));
}

void GeneralTab::UpdateTestBoxes() {
    const auto en = general::enabledStates(ctx_.config);
    CheckBox9->setEnabled(en.test1NoPickup);
    CheckBox10->setEnabled(en.test2NoPickup);
}

void GeneralTab::UpdateTimeSourceBoxes() {
    general::dropUnusableTimeSources(ctx_.config);
    const auto en = general::enabledStates(ctx_.config);
    CheckBox7->setEnabled(en.timeFromOwn);
    CheckBox8->setEnabled(en.timeFromBalance);
    setChecked(CheckBox7, ctx_.config.general.gsmFlags & 0x20);
    setChecked(CheckBox8, ctx_.config.general.gsmFlags & 0x10);
}

void GeneralTab::Edit1Change(QLineEdit* e) {
    if (refreshing_) return;
    ctx_.typing = 0;
    std::string& field = e == Edit1 ? ctx_.config.ownNumber
                         : e == Edit2 ? ctx_.config.smsCentreNumber
                                      : ctx_.config.balanceOutNumber;
    if (!general::storePhoneNumber(field, toModel(e->text())) && !e->text().isEmpty()) {
        QSignalBlocker block(e);
        e->clear();
    }
    UpdateTimeSourceBoxes();
}

void GeneralTab::Edit1Exit(QLineEdit* e) {
    Edit1Change(e);
    ProfileWriteBack();
}

void GeneralTab::Edit4Change() {
    if (refreshing_) return;
    ctx_.config.balanceInNumber = toModel(Edit4->text());
    UpdateTimeSourceBoxes();
}

void GeneralTab::Edit4Exit() {
    ctx_.config.balanceInNumber = toModel(Edit4->text());
    ProfileWriteBack();
}

void GeneralTab::Edit8Exit() {
    const std::string pin = general::simPinOnExit(toModel(Edit8->text()));
    if (pin.empty() && !Edit8->text().isEmpty()) Edit8->clear();
    ctx_.config.simPin = pin;
}

void GeneralTab::ComboBox4Change() {
    const int number = ComboBox4->currentData().toInt();
    ctx_.config.general.operatorProfile = number;
    const auto numbers = ctx_.catalogue.readProfileNumbers(number);
    Edit2->setText(fromModel(numbers.servNum));
    Edit3->setText(fromModel(numbers.outNum));
    Edit4->setText(fromModel(numbers.inbNum));
}

void GeneralTab::ProfileWriteBack() {
    if (writingBack_) return;
    // A stored profile number that this catalogue does not list (a settings file prepared with
    // another catalogue) selects no entry: writing back would add a nameless profile section
    // that every later start shows as an empty entry.
    if (ComboBox4->currentIndex() < 0) return;
    writingBack_ = true;
    Catalogue::ProfileNumbers numbers{toModel(Edit2->text()), toModel(Edit3->text()),
                                      toModel(Edit4->text())};
    ctx_.catalogue.writeProfile(ctx_.config.general.operatorProfile, toModel(ComboBox4->currentText()),
                                numbers);
    writingBack_ = false;
}

void GeneralTab::Button11Click() {
    if (onAdditionalSettings) onAdditionalSettings();
}
