/*
 * Builds the "Общие" page and keeps its controls and the shared model in step in both directions.
 * Each control writes its value into ctx_.config as soon as it changes, is clicked or is left, and
 * refresh, run on every show, copies the model back into every control with signals blocked. Which
 * boxes may be used is asked of general::enabledStates after each change that can affect it. The
 * operator profile ties three of the numbers to the catalogue: choosing a profile reads its
 * numbers from the catalogue, and leaving a number edit writes the profile back.
 */
#include "gui/editor/general_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/editor/general.h"
#include "gui/editor/combo_typing.h"
#include "gui/editor/widgets.h"

using namespace orl;

namespace {

// Makes a combo box with the given object name and items; when editable, the box takes typed text
// as well as choices from its list.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool editable) {
    auto* box = new ContentsLengthBox(parent, 9);
    box->setObjectName(QString::fromLatin1(name));
    if (editable) {
        // The boxes take typed values without completion. Given a line edit that already has
        // a completer, the box makes none of its own, nor its drop-down list before it is
        // first opened (setEditable makes both for every box, which the first frame of the
        // window waits for); the borrowed completer is taken off again at once.
        static QPointer<QCompleter> borrowed;  // goes with the application
        // The completer is parented to the application, so it outlives every box; the QPointer
        // turns null if it is ever deleted, and the next call then makes a new one.
        if (!borrowed) borrowed = new QCompleter(QCoreApplication::instance());
        auto* edit = new QLineEdit(box);
        edit->setPalette(box->palette());
        edit->setCompleter(borrowed);
        box->setLineEdit(edit);
        // The box is left with no completer, so typed text is never completed.
        box->setCompleter(nullptr);
    }
    // The items are added after the line edit is set, so every box gets its items the same way
    // whether or not it is editable.
    box->addItems(items);
    return box;
}

// Accepts only the ASCII digits 0 to 9, unlike QChar::isDigit, which also accepts digits of other
// scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

GeneralTab::GeneralTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("generalTab"));

    // --- SIM, address, numbers, profile ------------------------------------------------------
    auto* numbers = new QGroupBox(this);
    auto* form = new QFormLayout(numbers);
    form->setLabelAlignment(Qt::AlignLeft);
    simPinEdit = namedEdit(numbers, "simPinEdit");
    // The PIN takes at most four characters; leaveSimPin checks it further when focus leaves.
    simPinEdit->setMaxLength(4);
    showPasswordAsStars(simPinEdit);
    deviceAddressEdit = namedEdit(numbers, "deviceAddressEdit");
    deviceAddressEdit->setInputMask(QStringLiteral("9999;0"));  // four digits, blanks shown as 0
    operatorProfileBox = combo(numbers, "operatorProfileBox", {}, false);
    ownNumberEdit = namedEdit(numbers, "ownNumberEdit");
    smsCentreEdit = namedEdit(numbers, "smsCentreEdit");
    balanceOutEdit = namedEdit(numbers, "balanceOutEdit");
    balanceInEdit = namedEdit(numbers, "balanceInEdit");
    const QString hint = QString::fromUtf8(
        "Разрещённые символы 0,1,2,3,4,5\r6,7,8,9,+,*,#\rМаксимум 15 символов");
    // The own, SMS centre and both balance numbers share the phone length limit and the hint.
    for (QLineEdit* e : {ownNumberEdit, smsCentreEdit, balanceOutEdit, balanceInEdit}) {
        e->setMaxLength(general::kPhoneMaxLength);
        // The hint is written with '\r' breaks, and each tooltip gets its own copy with them
        // turned into '\n' so the hint shows on three lines.
        e->setToolTip(QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        // The hint stays up for 15000 ms, long enough to read all three lines.
        e->setToolTipDuration(15000);
    }
    balanceInEdit->setToolTip(QString());  // the incoming number shows no hint
    form->addRow(QString::fromUtf8("PIN-код"), simPinEdit);
    form->addRow(QString::fromUtf8("Адрес КЕДР"), deviceAddressEdit);
    form->addRow(QString::fromUtf8("Профили "), operatorProfileBox);
    form->addRow(QString::fromUtf8("Собственный номер"), ownNumberEdit);
    form->addRow(QString::fromUtf8("Номер сервиса службы SMS"), smsCentreEdit);
    form->addRow(QString::fromUtf8("Исходящий номер \"express\" баланса"), balanceOutEdit);
    form->addRow(QString::fromUtf8("Входящий номер \"express\" баланса"), balanceInEdit);

    // --- telephone line ------------------------------------------------------------------------
    auto* line = new QGroupBox(this);
    auto* lineBox = new QVBoxLayout(line);
    // The last argument is the flag's bit number, read back as the box's "Tag" in setLineFlag;
    // refresh tests the same bit as a mask, so 7 here matches 0x80 there.
    toneDialBox = flagBox(line, "toneDialBox", "Тональный набор", 7);
    ignore425HzBox = flagBox(line, "ignore425HzBox", "Не контролировать 425 Гц", 6);
    pulseRatio2Box = flagBox(line, "pulseRatio2Box", "Импульсный коэффициент 2", 5);
    lineOffBox = flagBox(line, "lineOffBox", "Телефонная линия отключена", 3);
    modemLogBox = flagBox(line, "modemLogBox", "Разрешить просмотр протокола обмена с модемом", 1);
    for (auto* b : {toneDialBox, ignore425HzBox, pulseRatio2Box, lineOffBox, modemLogBox}) lineBox->addWidget(b);
    auto* lineForm = new QFormLayout;
    lineDialDelayBox = combo(line, "lineDialDelayBox",
                       {QString::fromUtf8("1 секунда"), QString::fromUtf8("2 секунды"),
                        QString::fromUtf8("4 секунды"), QString::fromUtf8("8 секунда"),
                        QString::fromUtf8("20 секунд"), QString::fromUtf8("30 секунд"),
                        QString::fromUtf8("60 секунд")},
                       true);
    lineCheckPeriodBox = combo(line, "lineCheckPeriodBox",
                      {QString::fromUtf8("нет"), QString::fromUtf8("1 мин"),
                       QString::fromUtf8("5 мин"), QString::fromUtf8("10 минут"),
                       QString::fromUtf8("30 минут"), QString::fromUtf8("1 час")},
                      true);
    priorityDialTimeBox = combo(line, "priorityDialTimeBox",
                      {QString::fromUtf8("1 минута"), QString::fromUtf8("2 минуты"),
                       QString::fromUtf8("4 минуты"), QString::fromUtf8("8 минут"),
                       QString::fromUtf8("16 минут"), QString::fromUtf8("30 минут"),
                       QString::fromUtf8("60 минут")},
                      true);
    lineForm->addRow(QString::fromUtf8("Задержка при дозвоне по тел. линии:"), lineDialDelayBox);
    lineForm->addRow(QString::fromUtf8("Период проверки тел. линии"), lineCheckPeriodBox);
    lineForm->addRow(QString::fromUtf8("Время \"приоритетного\" набора:"), priorityDialTimeBox);
    lineBox->addLayout(lineForm);
    lineBox->addStretch(1);

    // --- GSM: test periods and options ---------------------------------------------------------
    auto* gsm = new QGroupBox(this);
    auto* grid = new QGridLayout(gsm);
    const QStringList periods = {QString::fromUtf8("нет"),    QString::fromUtf8("10 минут"),
                                 QString::fromUtf8("30 минут"), QString::fromUtf8("1 час"),
                                 QString::fromUtf8("2 часа"), QString::fromUtf8("5 часов")};
    testPeriod1Box = combo(gsm, "testPeriod1Box", periods, true);
    testPeriod2Box = combo(gsm, "testPeriod2Box", periods, true);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QString::fromUtf8("Период теста 1"), gsm));
    periodRow->addWidget(testPeriod1Box);
    periodRow->addSpacing(12);
    periodRow->addWidget(new QLabel(QString::fromUtf8("Период теста 2"), gsm));
    periodRow->addWidget(testPeriod2Box);
    periodRow->addStretch(1);
    additionalSettingsButton = new QPushButton(QString::fromUtf8("Дополнительные настройки"), gsm);
    additionalSettingsButton->setObjectName(QStringLiteral("additionalSettingsButton"));
    periodRow->addWidget(additionalSettingsButton);
    grid->addLayout(periodRow, 0, 0, 1, 2);
    // Bits 7, 6, 5, 4, 1 and 0 match the masks 0x80, 0x40, 0x20, 0x10, 0x02 and 0x01 that refresh
    // tests in gsmFlags.
    emulationBox = flagBox(gsm, "emulationBox", "Эмулироват", 7);
    emulationPriorityBox = flagBox(gsm, "emulationPriorityBox", "Высокий приоритет при  эмуляции", 6);
    timeFromOwnBox = flagBox(gsm, "timeFromOwnBox", "Использовать для получения времени собственный номер", 5);
    timeFromBalanceBox = flagBox(gsm, "timeFromBalanceBox",
                        "Использовать для получения времени номер \"express\" баланса", 4);
    test1NoPickupBox = flagBox(gsm, "test1NoPickupBox", "Доставка тестового 1 без снятия трубки", 1);
    test2NoPickupBox = flagBox(gsm, "test2NoPickupBox", "Доставка тестового 2 без снятия трубки", 0);
    grid->addWidget(emulationBox, 1, 0);
    grid->addWidget(emulationPriorityBox, 1, 1);
    grid->addWidget(test1NoPickupBox, 2, 0);
    grid->addWidget(test2NoPickupBox, 2, 1);
    grid->addWidget(timeFromOwnBox, 3, 0, 1, 2);
    grid->addWidget(timeFromBalanceBox, 4, 0, 1, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(numbers, 1);
    top->addWidget(line, 1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addLayout(top);
    page->addWidget(gsm);
    page->addStretch(1);

    // --- handlers ------------------------------------------------------------------------------
    connect(deviceAddressEdit, &QLineEdit::textChanged, this, [this] { storeDeviceAddress(); });
    for (auto* b : {toneDialBox, ignore425HzBox, pulseRatio2Box, modemLogBox})
        connect(b, &QCheckBox::clicked, this, [this, b] { setLineFlag(b); });
    // The line-off box gets its own handler, so that switching the line off can also tell the
    // destinations page through onLineSwitchedOff.
    connect(lineOffBox, &QCheckBox::clicked, this, [this] { switchLineOff(); });
    for (auto* b : {emulationBox, emulationPriorityBox, timeFromOwnBox, timeFromBalanceBox, test1NoPickupBox, test2NoPickupBox})
        connect(b, &QCheckBox::clicked, this, [this, b] { setGsmFlag(b); });

    // The three period boxes share one handler set, and periodField tells their model fields apart
    // by the box pointer.
    for (QComboBox* box : {testPeriod1Box, testPeriod2Box, lineCheckPeriodBox}) {
        // The period boxes give ComboTyping no character test, so any typed text reaches
        // applyPeriod; all the boxes share the ctx_.typing counter.
        new ComboTyping(box, ctx_.typing,
                        {nullptr, [this, box] { applyPeriod(box); }, [this, box] { showPeriod(box); },
                         nullptr});
        connect(box, &QComboBox::activated, this, [this, box] { choosePeriod(box); });
    }
    new ComboTyping(priorityDialTimeBox, ctx_.typing,
                    {isDigit, [this] { applyPriorityDialTime(); },
                     [this] { priorityDialTimeBox->setEditText(qs(durationText(ctx_.config.general.priorityDialTime, Unit::Minutes))); },
                     nullptr});
    // A choice from the list applies at once; ctx_.typing is reset first, so nothing typed before
    // it still counts.
    connect(priorityDialTimeBox, &QComboBox::activated, this, [this] { ctx_.typing = 0; applyPriorityDialTime(); });
    new ComboTyping(lineDialDelayBox, ctx_.typing,
                    {isDigit, [this] { applyLineDialDelay(); },
                     [this] { lineDialDelayBox->setEditText(qs(durationText(ctx_.config.general.lineDialDelay, Unit::Seconds))); },
                     nullptr});
    connect(lineDialDelayBox, &QComboBox::activated, this, [this] { ctx_.typing = 0; applyLineDialDelay(); });

    // The filter is handed each key together with the edit's current length, so
    // general::phoneKeyAllowed can reject characters past the limit as well as characters that are
    // not allowed.
    auto phoneKeys = [](QChar c, int length) {
        return general::phoneKeyAllowed(c.unicode(), std::size_t(length));
    };
    // The balance-in number gets no key filter and a handler of its own, storeBalanceIn, which
    // stores its text without a check.
    for (QLineEdit* e : {ownNumberEdit, smsCentreEdit, balanceOutEdit}) {
        new KeyFilter(e, phoneKeys);
        connect(e, &QLineEdit::textChanged, this, [this, e] { storeNumber(e); });
        // The tab filters the edits' events itself, so eventFilter sees their focus-outs and can
        // run the leave handlers.
        e->installEventFilter(this);
    }
    connect(balanceInEdit, &QLineEdit::textChanged, this, [this] { storeBalanceIn(); });
    balanceInEdit->installEventFilter(this);
    simPinEdit->installEventFilter(this);
    connect(operatorProfileBox, &QComboBox::activated, this, [this] { chooseOperatorProfile(); });
    connect(additionalSettingsButton, &QPushButton::clicked, this, [this] { openAdditionalSettings(); });
    // The additional settings button starts out disabled and is enabled only through
    // setAdditionalSettingsAvailable.
    setAdditionalSettingsAvailable(false);
}

void GeneralTab::setAdditionalSettingsAvailable(bool on) { additionalSettingsButton->setEnabled(on); }

bool GeneralTab::eventFilter(QObject* watched, QEvent* event) {
    // Only a focus-out that movedToAnotherControl accepts runs a leave handler; every other event
    // passes on untouched.
    if (event->type() == QEvent::FocusOut && movedToAnotherControl(static_cast<QFocusEvent*>(event))) {
        if (watched == simPinEdit) leaveSimPin();
        else if (watched == balanceInEdit) leaveBalanceIn();
        else if (watched == ownNumberEdit || watched == smsCentreEdit || watched == balanceOutEdit)
            leaveNumber(static_cast<QLineEdit*>(watched));
    }
    // The base result is returned, so the filter never swallows an event.
    return QWidget::eventFilter(watched, event);
}

void GeneralTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Unlike the indication page, this page refills on every show, spontaneous or not.
    refresh();
}

void GeneralTab::setChecked(QCheckBox* box, bool on) {
    // The blocker stops the box's own signals while the box is set from the model.
    QSignalBlocker block(box);
    box->setChecked(on);
}

void GeneralTab::refresh() {
    // While refreshing_ is true, storeNumber and storeBalanceIn return at once, so filling the
    // edits writes nothing back into the model.
    refreshing_ = true;
    const auto& c = ctx_.config;
    const auto& g = c.general;
    {
        QSignalBlocker b1(simPinEdit), b2(deviceAddressEdit);
        simPinEdit->setText(fromModel(c.simPin));
        deviceAddressEdit->setText(fromModel(c.deviceAddress));
    }
    testPeriod1Box->setEditText(qs(periodText(g.testPeriod1)));
    testPeriod2Box->setEditText(qs(periodText(g.testPeriod2)));
    lineCheckPeriodBox->setEditText(qs(periodText(g.lineCheckPeriod)));
    priorityDialTimeBox->setEditText(qs(durationText(g.priorityDialTime, Unit::Minutes)));
    lineDialDelayBox->setEditText(qs(durationText(g.lineDialDelay, Unit::Seconds)));

    // The enabled states are worked out once from the whole configuration and applied to every
    // dependent control below.
    const auto en = general::enabledStates(c);
    setChecked(toneDialBox, g.lineFlags & 0x80);
    setChecked(ignore425HzBox, g.lineFlags & 0x40);
    setChecked(pulseRatio2Box, g.lineFlags & 0x20);
    setChecked(lineOffBox, g.lineFlags & 0x08);
    setChecked(modemLogBox, g.lineFlags & 0x02);
    lineDialDelayBox->setEnabled(en.lineDialDelay);
    // The three line options and the line check period are enabled or disabled together.
    for (QWidget* w : std::initializer_list<QWidget*>{toneDialBox, ignore425HzBox, pulseRatio2Box, lineCheckPeriodBox})
        w->setEnabled(en.lineOptions);
    emulationBox->setEnabled(en.emulation);
    emulationPriorityBox->setEnabled(en.emulation);
    test1NoPickupBox->setEnabled(en.test1NoPickup);
    test2NoPickupBox->setEnabled(en.test2NoPickup);
    timeFromOwnBox->setEnabled(en.timeFromOwn);
    timeFromBalanceBox->setEnabled(en.timeFromBalance);
    setChecked(emulationBox, g.gsmFlags & 0x80);
    setChecked(emulationPriorityBox, g.gsmFlags & 0x40);
    setChecked(timeFromOwnBox, g.gsmFlags & 0x20);
    setChecked(timeFromBalanceBox, g.gsmFlags & 0x10);
    setChecked(test1NoPickupBox, g.gsmFlags & 0x02);
    setChecked(test2NoPickupBox, g.gsmFlags & 0x01);

    {
        QSignalBlocker block(operatorProfileBox);
        operatorProfileBox->clear();
        // With an empty catalogue the box still offers one entry, "Другой", whose data is 0.
        if (c.operatorProfiles.empty()) operatorProfileBox->addItem(QString::fromUtf8("Другой"), 0);
        for (const auto& p : c.operatorProfiles) operatorProfileBox->addItem(fromModel(p.name), p.number);
        // Select by the profile's own number, so a catalogue with gaps still shows the right one.
        operatorProfileBox->setCurrentIndex(operatorProfileBox->findData(int(g.operatorProfile)));
    }
    // Each edit is paired with its model string, and each is filled with its signals blocked.
    for (auto [e, s] : {std::pair{ownNumberEdit, &c.ownNumber}, {smsCentreEdit, &c.smsCentreNumber},
                        {balanceOutEdit, &c.balanceOutNumber}, {balanceInEdit, &c.balanceInNumber}}) {
        QSignalBlocker block(e);
        e->setText(fromModel(*s));
    }
    refreshing_ = false;
}

void GeneralTab::storeDeviceAddress() {
    // displayText shows the mask's blanks as '0', so a partly typed address still reads as four
    // digits; the padding covers any text shorter than that.
    QString text = deviceAddressEdit->displayText();
    while (text.size() < 4) text += QLatin1Char('0');
    ctx_.config.deviceAddress = general::deviceAddressFromMask(toModel(text.left(4)));
}

void GeneralTab::setLineFlag(QCheckBox* box) {
    const int tag = box->property("Tag").toInt();
    // The model's bit is set first, since the enabled states below are read from the model as it
    // stands after the change.
    general::setLineFlag(ctx_.config, tag, box->isChecked());
    const auto en = general::enabledStates(ctx_.config);
    lineDialDelayBox->setEnabled(en.lineDialDelay);
    // Tag 3 is the line-off box: only that flag changes the line options and the emulation boxes,
    // so the other flags update only the dial delay box.
    if (tag == 3) {
        for (QWidget* w : std::initializer_list<QWidget*>{toneDialBox, ignore425HzBox, pulseRatio2Box, lineCheckPeriodBox})
            w->setEnabled(en.lineOptions);
        emulationBox->setEnabled(en.emulation);
        emulationPriorityBox->setEnabled(en.emulation);
        // When emulation may not be used, both emulation boxes are unchecked on screen with their
        // signals blocked.
        if (!en.emulation) {
            setChecked(emulationBox, false);
            setChecked(emulationPriorityBox, false);
        }
    }
}

void GeneralTab::switchLineOff() {
    setLineFlag(lineOffBox);
    // onLineSwitchedOff runs only when the line is switched off, not when it is switched back on.
    if (lineOffBox->isChecked() && onLineSwitchedOff) onLineSwitchedOff();
}

void GeneralTab::setGsmFlag(QCheckBox* box) {
    const int tag = box->property("Tag").toInt();
    general::setGsmFlag(ctx_.config, tag, box->isChecked());
    // The two time-source boxes exclude each other on screen: checking one unchecks the other,
    // without running its handler.
    if (box->isChecked() && box == timeFromOwnBox) setChecked(timeFromBalanceBox, false);
    if (box->isChecked() && box == timeFromBalanceBox) setChecked(timeFromOwnBox, false);
}

// Returns a reference, so the apply and show handlers read and write the model byte in place. Any
// box other than the two test period boxes maps to the line check period.
uint8_t& GeneralTab::periodField(QComboBox* box) {
    auto& g = ctx_.config.general;
    if (box == testPeriod1Box) return g.testPeriod1;
    if (box == testPeriod2Box) return g.testPeriod2;
    return g.lineCheckPeriod;
}

void GeneralTab::applyPeriod(QComboBox* box) {
    uint8_t& field = periodField(box);
    // The typed or chosen text is parsed by general::applyPeriodText, which is given the current
    // value as well.
    field = general::applyPeriodText(toModel(box->currentText()), field);
    ctx_.typing = 0;
    // The box is rewritten with the model's own text for the stored value, so odd input shows as
    // what was actually kept.
    showPeriod(box);
    // The test period values decide whether the no-pickup boxes may be used.
    updateTestBoxes();
}

void GeneralTab::showPeriod(QComboBox* box) { box->setEditText(qs(periodText(periodField(box)))); }

void GeneralTab::choosePeriod(QComboBox* box) {
    // A choice from the list applies at once.
    ctx_.typing = 0;
    applyPeriod(box);
}

void GeneralTab::applyPriorityDialTime() {
    auto& g = ctx_.config.general;
    // The priority dial time is a byte shown in minutes; the edit text is rewritten from the
    // stored value, as with the periods.
    g.priorityDialTime = general::applyByteText(toModel(priorityDialTimeBox->currentText()), g.priorityDialTime);
    ctx_.typing = 0;
    priorityDialTimeBox->setEditText(qs(durationText(g.priorityDialTime, Unit::Minutes)));
}

void GeneralTab::applyLineDialDelay() {
    auto& g = ctx_.config.general;
    // The line dial delay is the same kind of byte, shown in seconds.
    g.lineDialDelay = general::applyByteText(toModel(lineDialDelayBox->currentText()), g.lineDialDelay);
    ctx_.typing = 0;
    lineDialDelayBox->setEditText(qs(durationText(g.lineDialDelay, Unit::Seconds)));
}

void GeneralTab::updateTestBoxes() {
    const auto en = general::enabledStates(ctx_.config);
    test1NoPickupBox->setEnabled(en.test1NoPickup);
    test2NoPickupBox->setEnabled(en.test2NoPickup);
}

void GeneralTab::updateTimeSourceBoxes() {
    // Time sources that the current numbers can no longer serve are dropped in the model first,
    // and the boxes are then checked from the flag bits as they stand after that.
    general::dropUnusableTimeSources(ctx_.config);
    const auto en = general::enabledStates(ctx_.config);
    timeFromOwnBox->setEnabled(en.timeFromOwn);
    timeFromBalanceBox->setEnabled(en.timeFromBalance);
    setChecked(timeFromOwnBox, ctx_.config.general.gsmFlags & 0x20);
    setChecked(timeFromBalanceBox, ctx_.config.general.gsmFlags & 0x10);
}

void GeneralTab::storeNumber(QLineEdit* e) {
    // Ignores the textChanged signals that refresh's own setText calls would otherwise cause.
    if (refreshing_) return;
    ctx_.typing = 0;
    // Any edit other than the own and SMS centre numbers maps to the balance-out number; the
    // balance-in number has its own handler.
    std::string& field = e == ownNumberEdit ? ctx_.config.ownNumber
                         : e == smsCentreEdit ? ctx_.config.smsCentreNumber
                                      : ctx_.config.balanceOutNumber;
    // When the text is refused and not empty, the edit is cleared with its signals blocked, so the
    // clearing does not run this handler again.
    if (!general::storePhoneNumber(field, toModel(e->text())) && !e->text().isEmpty()) {
        QSignalBlocker block(e);
        e->clear();
    }
    // Whether a number is set decides which time sources may be used.
    updateTimeSourceBoxes();
}

void GeneralTab::leaveNumber(QLineEdit* e) {
    storeNumber(e);
    // The catalogue is written when the edit is left, not on every key.
    writeProfileBack();
}

void GeneralTab::storeBalanceIn() {
    if (refreshing_) return;
    // The balance-in number is kept as typed, with no phone check, unlike the other three numbers.
    ctx_.config.balanceInNumber = toModel(balanceInEdit->text());
    updateTimeSourceBoxes();
}

void GeneralTab::leaveBalanceIn() {
    ctx_.config.balanceInNumber = toModel(balanceInEdit->text());
    writeProfileBack();
}

void GeneralTab::leaveSimPin() {
    // simPinOnExit decides what PIN is kept; an empty result for non-empty text clears the edit,
    // so the screen matches the model.
    const std::string pin = general::simPinOnExit(toModel(simPinEdit->text()));
    if (pin.empty() && !simPinEdit->text().isEmpty()) simPinEdit->clear();
    ctx_.config.simPin = pin;
}

void GeneralTab::chooseOperatorProfile() {
    const int number = operatorProfileBox->currentData().toInt();
    ctx_.config.general.operatorProfile = number;
    const auto numbers = ctx_.catalogue.readProfileNumbers(number);
    // These setText calls are not blocked, so their textChanged signals run storeNumber and
    // storeBalanceIn, which carry the profile's numbers into the model and update the time-source
    // boxes.
    smsCentreEdit->setText(fromModel(numbers.servNum));
    balanceOutEdit->setText(fromModel(numbers.outNum));
    balanceInEdit->setText(fromModel(numbers.inbNum));
}

void GeneralTab::writeProfileBack() {
    // writingBack_ stops a nested write while one is still in progress.
    if (writingBack_) return;
    // A stored profile number that this catalogue does not list (a settings file prepared with
    // another catalogue) selects no entry: writing back would add a nameless profile section
    // that every later start shows as an empty entry.
    if (operatorProfileBox->currentIndex() < 0) return;
    writingBack_ = true;
    // The profile is written under the stored profile number, with the entry's current text as its
    // name and the three numbers as they stand in the edits.
    Catalogue::ProfileNumbers numbers{toModel(smsCentreEdit->text()), toModel(balanceOutEdit->text()),
                                      toModel(balanceInEdit->text())};
    ctx_.catalogue.writeProfile(ctx_.config.general.operatorProfile, toModel(operatorProfileBox->currentText()),
                                numbers);
    writingBack_ = false;
}

void GeneralTab::openAdditionalSettings() {
    // Does nothing while no handler is set.
    if (onAdditionalSettings) onAdditionalSettings();
}
