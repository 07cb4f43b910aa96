/*
 * Builds and drives the users page: a table with one row per user record in ctx_.config.users
 * (name column, zone columns, key column) beside a group showing the selected row's password, key
 * and reset option. Edits go straight into ctx_.config. After a change fillRow refills only the
 * affected rows, while refresh rebuilds every row and sets selected_ back to -1. selected_ is the
 * row index the handlers share, and selectUser is the only place that sets it to a row. The device
 * actions commit pending edits first, then open a port through the context.
 */
#include "gui/editor/users_tab.h"

#include <QShowEvent>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/device/user_ops.h"
#include "core/editor/users.h"
#include "gui/app/device_lock.h"
#include "gui/app/gui_host.h"
#include "gui/editor/device_line.h"
#include "gui/editor/widgets.h"
#include "gui/tools/key_reader.h"

using namespace orl;

namespace {
// The zone columns lie between these two, so a column in 1..kKeyColumn-1 is also the zone number
// it shows.
constexpr int kNameColumn = 0;
constexpr int kKeyColumn = 5;

// Names the widget and hands back the same pointer, so a widget can be created, named and stored
// in one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
}  // namespace

UsersTab::UsersTab(EditorContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("usersTab"));

    // Starts with no rows; refresh sets the row count from the model.
    userList = named(new QTableWidget(0, 6, this), "userList");
    userList->setHorizontalHeaderLabels({QString::fromUtf8("Пользователи"), QStringLiteral("1"),
                                         QStringLiteral("2"), QStringLiteral("3"),
                                         QStringLiteral("4"), QStringLiteral("Dalas")});
    userList->verticalHeader()->hide();
    // Cells are never edited in place: zones change by double click or header click, and the table
    // only shows the model.
    userList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    userList->setSelectionBehavior(QAbstractItemView::SelectRows);
    userList->setSelectionMode(QAbstractItemView::SingleSelection);
    userList->setShowGrid(true);
    userList->setContextMenuPolicy(Qt::CustomContextMenu);
    userList->verticalHeader()->setDefaultSectionSize(18);
    auto* header = userList->horizontalHeader();
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(16);
    userList->setColumnWidth(kNameColumn, 215);
    // Zone columns only ever hold "+" or nothing, hence the narrow width.
    for (int c = 1; c <= users::kZones; ++c) userList->setColumnWidth(c, 22);
    header->setStretchLastSection(true);

    userGroup = new QGroupBox(QString::fromUtf8("Параметры пользователя"), this);
    passwordLabel = new QLabel(QString::fromUtf8("Пароль пользователя (от 0 до 6 цифр)"), userGroup);
    passwordEdit = namedEdit(userGroup, "userPasswordEdit");
    passwordEdit->setMaxLength(users::kPasswordDigits);
    // Digits only; "???" (a password the device hides) is shown as read.
    passwordEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}|\\?\\?\\?")), passwordEdit));
    // The filter sees focus leaving this field, and the password is stored in the model at that
    // moment, not on each keystroke.
    passwordEdit->installEventFilter(this);
    keyLabel = new QLabel(QString::fromUtf8("Touch memory: "), userGroup);
    keyEdit = namedEdit(userGroup, "keyCodeEdit");
    // The key is only displayed; it changes through the key reader window.
    keyEdit->setReadOnly(true);
    keyEdit->setEnabled(false);
    readKeyButton = named(new QPushButton(QString::fromUtf8("Считать"), userGroup), "readKeyButton");
    resetManualStartBox = flagBox(userGroup, "resetManualStartBox",
                                  "Сброс события \"ручной запуск\" реле при снятии", 5);
    auto* g = new QGridLayout(userGroup);
    g->addWidget(passwordLabel, 0, 0, 1, 2);
    g->addWidget(passwordEdit, 1, 0, 1, 2);
    g->addWidget(keyLabel, 2, 0, 1, 2);
    g->addWidget(keyEdit, 3, 0);
    g->addWidget(readKeyButton, 3, 1);
    g->addWidget(resetManualStartBox, 4, 0, 1, 2);

    zonesAndLogicBox = flagBox(this, "zonesAndLogicBox", " Работы с шлейфами по логике \"И\".", 2);
    readUsersButton =
        named(new QPushButton(QString::fromUtf8("Считать описания"), this), "readUsersButton");
    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("userMenu"));

    auto* right = new QVBoxLayout;
    right->addWidget(userGroup);
    right->addWidget(zonesAndLogicBox);
    right->addWidget(readUsersButton, 0, Qt::AlignLeft);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(userList, 3);
    layout->addLayout(right, 2);

    // Selection is single-row, so the first selected row is the user. An emptied selection calls
    // nothing and leaves selected_ as it was.
    connect(userList, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = userList->selectionModel()->selectedRows();
        if (!rows.isEmpty()) selectUser(rows.first().row());
    });
    // headerClicked ignores the name and key columns, so only a zone header toggles anything.
    connect(header, &QHeaderView::sectionClicked, this, [this](int c) { headerClicked(c); });
    connect(userList, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { cellDoubleClicked(row, column); });
    // The menu is rebuilt at each right click so it lists the free slots and the selection as they
    // are now. The click point is in viewport coordinates, hence the mapping.
    connect(userList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        buildContextMenu()->popup(userList->viewport()->mapToGlobal(at));
    });
    connect(resetManualStartBox, &QCheckBox::clicked, this, [this](bool on) {
        // Skips a click when no user is selected (-1) or the index is past the model.
        if (selected_ >= 0 && selected_ < int(ctx_.config.users.size()))
            users::setResetManualStart(ctx_.config.users[selected_], on);
    });
    connect(zonesAndLogicBox, &QCheckBox::clicked, this, [this](bool on) {
        auto& flags = ctx_.config.general.lineFlags;
        // Sets or clears one bit of the general line flags; the result is cast back to the
        // byte-wide field.
        flags = uint8_t(on ? flags | LineFlag::ZonesAndLogic : flags & ~LineFlag::ZonesAndLogic);
    });
    connect(readUsersButton, &QPushButton::clicked, this, [this] { readUserDescriptions(); });
    connect(readKeyButton, &QPushButton::clicked, this, [this] { readKey(); });
}

// Writes one row's cells from ctx_.config.users[row], which must be a valid index. Existing items
// are reused and only missing ones are created. Example: a user bound to zones 1 and 3 with a key
// shows "+" in columns 1, 3 and 5 and nothing elsewhere.
void UsersTab::fillRow(int row) {
    const UserRecord& u = ctx_.config.users[row];
    auto cell = [&](int column, const QString& text) {
        QTableWidgetItem* item = userList->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            if (column != kNameColumn) item->setTextAlignment(Qt::AlignCenter);
            userList->setItem(row, column, item);
        }
        item->setText(text);
    };
    const QString plus = QStringLiteral("+");
    cell(kNameColumn, qs(users::displayName(u.slot())));
    for (int z = 1; z <= users::kZones; ++z) cell(z, users::boundToZone(u, z) ? plus : QString());
    cell(kKeyColumn, u.hasKey() ? plus : QString());
}

// Disables the parameter widgets and empties the fields before rebuilding, so nothing shows a user
// that may no longer exist.
void UsersTab::refresh() {
    selected_ = -1;
    for (QWidget* w : std::initializer_list<QWidget*>{passwordLabel, keyLabel, passwordEdit,
                                                      readKeyButton, resetManualStartBox})
        w->setEnabled(false);
    passwordEdit->clear();
    keyEdit->clear();
    keyLabel->setText(QString::fromUtf8("Touch memory: "));
    zonesAndLogicBox->setChecked(ctx_.config.general.lineFlags & LineFlag::ZonesAndLogic);
    // Blocked so clearing the selection and resizing the table do not call selectUser through the
    // selection signal.
    const QSignalBlocker block(userList);
    userList->clearSelection();
    // The row count follows the model, so rows beyond the last record drop off.
    userList->setRowCount(int(ctx_.config.users.size()));
    for (int row = 0; row < userList->rowCount(); ++row) fillRow(row);
}

void UsersTab::selectUser(int index) {
    // An index outside the model returns early and leaves selected_ and the fields unchanged.
    if (index < 0 || index >= int(ctx_.config.users.size())) return;
    selected_ = index;
    const UserRecord& u = ctx_.config.users[index];
    for (QWidget* w : std::initializer_list<QWidget*>{passwordLabel, keyLabel, passwordEdit,
                                                      readKeyButton, resetManualStartBox})
        w->setEnabled(true);
    passwordEdit->setText(fromModel(u.password()));
    keyEdit->setText(qs(users::keyText(u)));
    resetManualStartBox->setChecked(u.attributes() & users::kResetManualStart);
    // Selecting the row under a blocker keeps the selection handler from calling selectUser a
    // second time.
    if (userList->currentRow() != index) {
        const QSignalBlocker block(userList);
        userList->selectRow(index);
    }
}

// Does nothing without a valid selection; the text is converted by toModel before storing.
void UsersTab::storePassword() {
    if (selected_ < 0 || selected_ >= int(ctx_.config.users.size())) return;
    users::storePassword(ctx_.config.users[selected_], toModel(passwordEdit->text()));
}

bool UsersTab::eventFilter(QObject* watched, QEvent* event) {
    // The event is still passed on, so the edit loses focus as usual.
    if (watched == passwordEdit && event->type() == QEvent::FocusOut) storePassword();
    return QWidget::eventFilter(watched, event);
}

QMenu* UsersTab::buildContextMenu() {
    // The sub-menu of the last time goes with its items.
    qDeleteAll(contextMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    contextMenu->clear();
    // One action per free slot; each lambda copies its slot number.
    QMenu* add = contextMenu->addMenu(QString::fromUtf8("Добавить пользователя"));
    add->setObjectName(QStringLiteral("addUserMenu"));
    for (int slot : users::freePlaces(ctx_.config))
        add->addAction(qs(users::displayName(slot)), this, [this, slot] { addUser(slot); });
    // The delete entry appears only when the model allows deleting the selected user.
    if (users::canDelete(ctx_.config, selected_)) {
        const QString name = qs(users::displayName(ctx_.config.users[selected_].slot()));
        contextMenu->addAction(QString::fromUtf8("Удалить: ") + name, this,
                               [this] { deleteSelectedUser(); });
    }
    return contextMenu;
}

void UsersTab::addUser(int slot) {
    // When the model refuses the slot nothing changes; otherwise a row is appended and filled from
    // the record at that new last index.
    if (!users::addUser(ctx_.config, slot)) return;
    const int row = userList->rowCount();
    userList->setRowCount(row + 1);
    fillRow(row);
}

void UsersTab::deleteSelectedUser() {
    // A negative result means nothing was deleted. Otherwise rows have shifted, so the whole table
    // is rebuilt and the returned row is selected.
    const int next = users::deleteUser(ctx_.config, selected_);
    if (next < 0) return;
    refresh();
    selectUser(next);
}

void UsersTab::headerClicked(int column) {
    if (column < 1 || column > users::kZones) return;
    users::toggleZoneForAll(ctx_.config, column);
    // Every row is refilled, since the toggle touches every user.
    for (int row = 0; row < userList->rowCount(); ++row) fillRow(row);
}

void UsersTab::cellDoubleClicked(int row, int column) {
    // Acts only on the already selected row; the key column and anything past it are ignored.
    if (selected_ < 0 || row != selected_ || column < 0 || column >= kKeyColumn) return;
    UserRecord& u = ctx_.config.users[selected_];
    // The name column toggles all zones of the user; a zone column toggles that zone, e.g. column
    // 2 toggles zone 2.
    if (column == kNameColumn) users::toggleAllZones(u);
    else users::toggleZone(u, column);
    fillRow(row);
}

void UsersTab::readUserDescriptions() {
    // Commits a still-focused edit, such as the password, to the model before the device read.
    commitPendingEdits(window());
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (port) {
        DeviceOperation lock(ctx_);
        const DeviceSession s = deviceSession(ctx_);
        ReadUsersButton(*port, s.port, s.password, ctx_.config, ctx_.host);
    }
    // Runs even without a port, so the table always shows the model as it stands.
    refresh();
}

void UsersTab::readKey() {
    // Needs a selected user, since the reader stores the key into that row's user.
    if (selected_ < 0) return;
    commitPendingEdits(window());
    std::unique_ptr<Port> port = makeDevicePort(ctx_);
    if (!port) return;
    // The port is opened here; on failure the reader window is not shown.
    if (OpenPort(*port, deviceSession(ctx_).port, ctx_.host) != kPortOpen) return;
    // The reader window is created once and reused for later reads.
    if (!keyReader_) {
        // A window of its own beside the main window, which stays enabled to keep it usable.
        keyReader_ = new KeyReaderDialog(ctx_, window());
        keyReader_->setFont(font());
        // Refills the two rows the reader reports, each only when it is inside the table.
        keyReader_->keyStored = [this](int got, int lost) {
            if (got >= 0 && got < userList->rowCount()) fillRow(got);
            if (lost >= 0 && lost < userList->rowCount()) fillRow(lost);
        };
        keyReader_->finished = [this] {
            // Selecting again reloads the fields, so the new key text appears.
            if (selected_ >= 0) selectUser(selected_);
        };
    }
    keyReader_->start(std::move(port), selected_);
}

void UsersTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring the window, and keep
    // the table as it is; switching to the page rebuilds it from the model.
    if (!e->spontaneous()) refresh();
}
