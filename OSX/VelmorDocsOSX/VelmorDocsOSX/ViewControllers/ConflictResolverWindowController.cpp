/*
 * Shows one failed upload as a one-column table whose rows are the possible answers, and turns the
 * picked row into a call on the failure event. The constructor creates the row widgets once,
 * windowDidLoad works out which of them apply, and reloadTable places them. Picking a row leads to
 * a resolving method, which asks first where needed, runs the event call through guarded and ends
 * in closeDialog. The row widgets outlive each refill, so they move between the dialog and the
 * table's holders and are not rebuilt. Once resolved_ is set, closeDialog does nothing more.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ConflictResolverWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SelectLocationCellView.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/Debug/Debug.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

const char* const kResolverChannel = "ConflictResolverWindowController";
// Row heights in pixels. The header's is larger because it also carries the wrapped error message.
constexpr int kHeaderRowHeight = 120;
constexpr int kRowHeight = 60;

// The text returned may hold markers such as %1, which the callers fill with arg.
QString resolverText(const char* key)
{
    return QString::fromStdString(Pontrel::localized(key));
}

// A row view: a title and a line below it, both plain text.
QWidget* makeRowView(QWidget* parent, const char* titleKey, const char* detailKey)
{
    // The labels start out holding keys, which windowDidLoad has looked up. A null detailKey gives
    // a row with a title only. The row starts hidden, so one that is not offered stays out of
    // sight.
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(2);
    auto* title = new QLabel(QString::fromLatin1(titleKey), row);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    if (detailKey) {
        auto* detail = new QLabel(QString::fromLatin1(detailKey), row);
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        layout->addWidget(detail);
    }
    layout->addStretch();
    row->hide();
    return row;
}

} // namespace

// The constructor and windowDidLoad use the item and the response without checking them, so all
// three pointers must be tested here first.
std::shared_ptr<ConflictResolverWindowController>
ConflictResolverWindowController::make(const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed, QWidget* parent)
{
    if (!uploadFailed || !uploadFailed->getItem() || !uploadFailed->getResponse()) {
        return {};
    }
    auto* controller = new ConflictResolverWindowController(uploadFailed, parent);
    // A parent window that goes first deletes the dialog with it.
    QPointer<ConflictResolverWindowController> alive(controller);
    return std::shared_ptr<ConflictResolverWindowController>(controller, [alive](ConflictResolverWindowController*) {
        // The deleter ignores its raw pointer argument, which may dangle by then. The QPointer
        // becomes null when the dialog is destroyed, and deleting null does nothing.
        delete alive.data();
    });
}

ConflictResolverWindowController::ConflictResolverWindowController(boost::shared_ptr<AppEvents::UploadFailed> uploadFailed,
                                                                   QWidget* parent)
    : QDialog(parent)
    , uploadFailed_(std::move(uploadFailed))
    , uploadLocation_("Unknown Location")
{
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ConflictResolverWindowController"));
    setWindowTitle(QStringLiteral("kvq.conflicts.title"));
    resize(520, 440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tv_ = new QTableWidget(this);
    tv_->setColumnCount(1);
    tv_->horizontalHeader()->hide();
    tv_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tv_->verticalHeader()->hide();
    tv_->setSelectionMode(QAbstractItemView::SingleSelection);
    tv_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_->setShowGrid(false);
    // Rows are choices, not a list to move through: no current-row frame.
    tv_->setFocusPolicy(Qt::NoFocus);
    tv_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(tv_);

    // The row views, kept by the dialog and lent to the table's rows.
    auto* header = makeRowView(this, "kvq.conflicts.header", nullptr);
    errorMessageField_ = new QLabel(header);
    errorMessageField_->setTextFormat(Qt::PlainText);
    errorMessageField_->setWordWrap(true);
    errorMessageField_->setTextInteractionFlags(Qt::NoTextInteraction);
    // Under the title, above the row's closing stretch.
    static_cast<QVBoxLayout*>(header->layout())->insertWidget(1, errorMessageField_);
    // The order must match the Row enum, because rowView uses the enum value as the index.
    // Row::DeleteFile is 3 and so finds the fourth entry. A new Row needs its widget at the same
    // position here.
    rowViews_ = {
        header,
        makeRowView(this, "kvq.conflicts.usemine", "kvq.conflicts.usemine.detail"),
        makeRowView(this, "kvq.conflicts.useserver", "kvq.conflicts.useserver.detail"),
        makeRowView(this, "kvq.conflicts.delete", "kvq.conflicts.delete.detail"),
        makeRowView(this, "kvq.conflicts.move", "kvq.conflicts.move.detail"),
        makeRowView(this, "kvq.conflicts.trylater", "kvq.conflicts.trylater.detail"),
        makeRowView(this, "kvq.conflicts.info", nullptr),
    };
    // The chooser is no Row and so stays out of rowViews_. Its parent, the dialog or a table
    // holder, deletes it.
    selectLocationCell_ = new SelectLocationCellView(this);
    selectLocationCell_->hide();
    selectLocationCell_->setOnSelect([this] { selectLocation(); });
    selectLocationCell_->setOnCancel([this] { cancelLocation(); });

    LocalizationUtil::localizeWindow(this);
    windowDidLoad();
    connect(tv_, &QTableWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
}

ConflictResolverWindowController::~ConflictResolverWindowController()
{
    // The table's rows hold borrowed views; give them back before it goes.
    for (QWidget* view : rowViews_) {
        view->setParent(nullptr);
        delete view;
    }
    rowViews_.clear();
}

// Fills in what the sheet knows about the upload and chooses its rows. Any null on the way to the
// destination folder, or an exception, leaves uploadLocation_ at the constructor's "Unknown
// Location". The error text takes the file name and message in one two-argument arg call, which
// fills both markers in a single pass, so a "%2" inside a file name stays as it is.
void ConflictResolverWindowController::windowDidLoad()
{
    const boost::shared_ptr<UploadQueueItem> item = uploadFailed_->getItem();
    try {
        if (const NodeIDPtr id = item->getClientSideNodeID()) {
            const NodeFactoryPtr factory = NodeFactory::sharedPtr();
            if (const NodePtr node = factory->getNode(id)) {
                if (const NodeIDPtr destination = node->getUploadDestination()) {
                    if (const NodePtr folder = factory->getNode(destination)) {
                        uploadLocation_ = folder->getChannelPath();
                    }
                }
            }
        }
    } catch (...) {
        Zyr::logLastExceptionInfo(kResolverChannel, "Could not find where the upload was going", ZYR_LOCATION);
    }
    fileName_ = item->getName();

    const boost::shared_ptr<CreateOrUpdateFileResponse> response = uploadFailed_->getResponse();
    // The header must be first and ConflictInfo last, because reloadTable makes the first and last
    // rows unselectable by position.
    buttons_.push_back(Row::Header);
    if (response->canRetryOverwrite()) {
        buttons_.push_back(Row::UseMyDoc);
    }
    // An update offers the server's version, and anything else offers deletion, so just one of the
    // two rows appears. An update that can be overwritten gives Header, UseMyDoc, UseServerDoc,
    // ChooseLocation, TryLater and ConflictInfo, six rows. Without overwriting there are five, and
    // ChooseLocation moves from row 3 to row 2.
    buttons_.push_back(response->isUpdateAction() ? Row::UseServerDoc : Row::DeleteFile);
    buttons_.insert(buttons_.end(), {Row::ChooseLocation, Row::TryLater, Row::ConflictInfo});

    for (QWidget* view : rowViews_) {
        LocalizationUtil::localizeView(view);
    }
    LocalizationUtil::localizeView(selectLocationCell_);
    // Set after localising: the file name and the server's words are not keys.
    errorMessageField_->setText(resolverText("kvq.conflicts.errormessage")
                                    .arg(QString::fromStdString(fileName_), QString::fromStdString(response->getMessage())));
    isDisplaySelectLocation_ = false;
    reloadTable();
}

// Indexes by enum value, not by table row; rowOf gives the table row.
QWidget* ConflictResolverWindowController::rowView(Row row) const
{
    return rowViews_[static_cast<std::size_t>(row)];
}

// A linear search of buttons_, whose positions are the table's rows. While the chooser is showing
// no choice has a row, so the answer is -1 even for a Row in buttons_.
int ConflictResolverWindowController::rowOf(Row row) const
{
    if (isDisplaySelectLocation_) {
        return -1;
    }
    for (std::size_t at = 0; at < buttons_.size(); ++at) {
        if (buttons_[at] == row) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

// Rebuilds the table for the current isDisplaySelectLocation_, so callers set that flag first. It
// can run again at will, since each pass begins by taking the widgets back.
void ConflictResolverWindowController::reloadTable()
{
    // Clearing the selection and the rows could otherwise emit itemSelectionChanged in the middle
    // of the rebuild.
    const QSignalBlocker quiet(tv_);
    // Take the views back before the table deletes the rows' holders.
    for (QWidget* view : rowViews_) {
        view->hide();
        view->setParent(this);
    }
    selectLocationCell_->hide();
    selectLocationCell_->setParent(this);
    tv_->clearSelection();
    tv_->setRowCount(0);

    // The table owns a cell widget and deletes it with its row, so each row gets a throwaway
    // holder and the lasting view is only lent to it. The explicit show is needed because the view
    // was hidden, and a widget hidden explicitly does not appear along with its parent.
    const auto place = [this](int row, QWidget* view, int height, bool selectable) {
        auto* cell = new QTableWidgetItem;
        cell->setFlags(selectable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        tv_->setItem(row, 0, cell);
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        view->setParent(holder);
        layout->addWidget(view);
        view->show();
        tv_->setCellWidget(row, 0, holder);
        tv_->setRowHeight(row, height);
    };
    // The chooser takes the table over as a single unselectable row, as high as the viewport is at
    // this moment.
    if (isDisplaySelectLocation_) {
        tv_->setRowCount(1);
        place(0, selectLocationCell_, tv_->viewport()->height(), false);
        return;
    }
    // With six buttons, rows 1 to 4 can be selected, while row 0 (the header) and row 5 (the
    // information) cannot.
    const int rows = static_cast<int>(buttons_.size());
    tv_->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        place(row, rowView(buttons_[static_cast<std::size_t>(row)]), row == 0 ? kHeaderRowHeight : kRowHeight,
              row != 0 && row != rows - 1);
    }
}

// Treats a selection as a button press. The row number is read before the selection is cleared,
// and clearing it lets the same row be picked again later.
void ConflictResolverWindowController::tableViewSelectionDidChange()
{
    if (isDisplaySelectLocation_ || resolved_) {
        return;
    }
    const QList<QTableWidgetItem*> selected = tv_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int row = selected.front()->row();
    if (row < 0 || row >= static_cast<int>(buttons_.size())) {
        return;
    }
    {
        // An alert answered "No" leaves the rows unselected, ready for another choice.
        const QSignalBlocker quiet(tv_);
        tv_->clearSelection();
    }
    // The switch goes by the Row stored at that position, since the same table row can mean
    // different choices. Row 1 is UseMyDoc when overwriting is possible, and otherwise
    // UseServerDoc or DeleteFile.
    switch (buttons_[static_cast<std::size_t>(row)]) {
    case Row::UseMyDoc:
        useMyDoc();
        break;
    case Row::UseServerDoc:
        useServerDoc();
        break;
    case Row::ChooseLocation:
        useSelectLocation();
        break;
    case Row::TryLater:
        closeDialog(0);
        break;
    case Row::DeleteFile:
        justDelete();
        break;
    case Row::Header:
    case Row::ConflictInfo:
        break;
    }
}

// "Yes" is the first button, so only that response counts as consent; any other result is a no.
bool ConflictResolverWindowController::confirm(const std::string& message, const std::string& informativeText)
{
    return Pontrel::AlertManager::instance()->showModalAlert(message, informativeText, {"Yes", "No"})
           == Pontrel::AlertManagerOSX::firstButtonResponse;
}

// Returns true only when the call itself went through. After a throw the result is false even if
// setting the upload aside then worked, so callers can tell a made choice from a fallback.
template <class Call>
bool ConflictResolverWindowController::guarded(const char* what, Call&& call, bool setAsideOnThrow)
{
    try {
        call();
        return true;
    } catch (...) {
        Zyr::logLastExceptionInfo(kResolverChannel, what, ZYR_LOCATION);
    }
    // Passed as false when the failing call was tryLater itself, which would otherwise just be run
    // a second time.
    if (!setAsideOnThrow) {
        return false;
    }
    // Whatever went wrong, the failure must not stay open behind a closed sheet.
    try {
        uploadFailed_->tryLater();
    } catch (...) {
        Zyr::logLastExceptionInfo(kResolverChannel, "Could not set the upload aside", ZYR_LOCATION);
    }
    return false;
}

void ConflictResolverWindowController::resolveAfterAsking(const char* messageKey, const char* informativeKey,
                                                          const char* what, const std::function<void()>& resolve)
{
    // Declining returns before anything is called on the event, so the sheet stays open and the
    // upload unresolved.
    if (!confirm(resolverText(messageKey).arg(QString::fromStdString(uploadLocation_)).toStdString(),
                 resolverText(informativeKey).arg(QString::fromStdString(fileName_)).toStdString())) {
        return;
    }
    // 1 means the choice went through. -1 means guarded has already tried tryLater, which keeps
    // closeDialog from calling it again as it would for 0.
    closeDialog(guarded(what, resolve) ? 1 : -1);
}

void ConflictResolverWindowController::useMyDoc()
{
    resolveAfterAsking("kvq.conflicts.uploadingto", "kvq.conflicts.confirmclient", "Keeping the local version failed",
                       [this] { uploadFailed_->useLocal(true); });
}

void ConflictResolverWindowController::useServerDoc()
{
    resolveAfterAsking("kvq.conflicts.filesonserver", "kvq.conflicts.confirmserver", "Using the server's version failed",
                       [this] { uploadFailed_->useServer(true); });
}

// Asks with an informative text alone, naming the file; the message part of the alert is empty.
void ConflictResolverWindowController::justDelete()
{
    const std::string text = QStringLiteral("Really delete your document \"%1\"?")
                                 .arg(QString::fromStdString(fileName_))
                                 .toStdString();
    if (!confirm({}, text)) {
        return;
    }
    const bool done = guarded("Discarding the upload failed", [this] { uploadFailed_->discard(true); });
    closeDialog(done ? 1 : -1);
}

// Resolves nothing yet. Closing the sheet while the chooser is up still counts as try later.
void ConflictResolverWindowController::useSelectLocation()
{
    isDisplaySelectLocation_ = true;
    reloadTable();
}

// Runs inside the chooser's own callback. reloadTable moves the chooser back under the dialog
// before dropping its holder, so the widget that is calling is not deleted under its own feet.
void ConflictResolverWindowController::cancelLocation()
{
    isDisplaySelectLocation_ = false;
    reloadTable();
}

// Ends the sheet in every case: 0 when no node could be obtained from the selection, 1 when the
// move went through, -1 when it threw.
void ConflictResolverWindowController::selectLocation()
{
    NodePtr destination;
    if (const std::shared_ptr<Pontrel::NodeItem> location = selectLocationCell_->selectedLocation()) {
        destination = NodeItemCore2::nodePtr(*location);
    }
    // Without a node to move to, the upload waits as try later does.
    if (!destination) {
        closeDialog(0);
        return;
    }
    const bool done
        = guarded("Moving the upload failed", [this, &destination] { uploadFailed_->moveTo(destination, {}, true); });
    closeDialog(done ? 1 : -1);
}

// The common exit of the choices, Escape and the close control. The first call decides the result,
// and later ones return at once.
void ConflictResolverWindowController::closeDialog(int returnCode)
{
    if (resolved_) {
        return;
    }
    if (returnCode == 0) {
        guarded("Setting the upload aside failed", [this] { uploadFailed_->tryLater(); }, false);
    }
    // Set before done, which hides the dialog and emits finished, so a handler that closes the
    // sheet again finds it already resolved.
    resolved_ = true;
    // A resolution that threw was set aside: it ends as try later does.
    done(returnCode < 0 ? 0 : returnCode);
}

void ConflictResolverWindowController::reject()
{
    closeDialog(0);
}

// After closeDialog the dialog is hidden and resolved_ is set, so the base handler has nothing
// left to reject. Even a call from it to reject would return early in closeDialog.
void ConflictResolverWindowController::closeEvent(QCloseEvent* event)
{
    if (!resolved_) {
        closeDialog(0);
    }
    QDialog::closeEvent(event);
}
