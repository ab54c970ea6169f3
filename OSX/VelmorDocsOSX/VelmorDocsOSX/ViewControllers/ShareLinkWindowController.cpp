/*
 * Lets the user choose options for a share link, has a CreateLinkAction create it and shows the
 * mail text or the error. One window holds four panes, and setDialogModeTo() moves between them:
 * Create to Progress on Generate, then to Results or Error when the bus brings the answer, and
 * from Error back to Create. The action made in windowDidLoad() is shared state: it supplies the
 * policy and defaults, carries the options, and its identity tells this window's answers from
 * those of other windows.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ShareLinkWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

#include "Keldar/Data/CreateLinkAction.h"
#include "Keldar/Generated/ServerModel/CreateLinkOptions.h"
#include "Keldar/Generated/ServerModel/Link.h"
#include "Keldar/OpenUrlForLog.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

#include <boost/make_shared.hpp>

namespace {

const char* const kShareLinkChannel = "ShareLinkWindowController";
constexpr std::int64_t kSecondsPerDay = 86400;

// The whole number a field starts with, as a typed "7.9" reads 7; 0 when
// it starts with none.
std::int64_t leadingInteger(const QString& text)
{
    // Takes at most fifteen digits, which a 64-bit integer holds, so toLongLong() does not fail on
    // a long entry. " 12abc" gives 12, "-3" gives -3 and "abc" gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d{1,15})"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// The mail text as HTML, its http and https URLs made into links.
QString linkedHtml(const QString& text)
{
    static const QRegularExpression url(QStringLiteral("https?://[^\\s<>\"]+"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString html;
    // The end of the last URL copied. With a URL at characters 4 to 15 of a text of 20, the loop
    // escapes 0 to 4, writes the link and moves this to 15; the tail from 15 on is added after the
    // loop.
    qsizetype done = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        html += text.mid(done, match.capturedStart() - done).toHtmlEscaped();
        const QString found = match.captured();
        // Both values go in with one arg() call: an encoded URL may hold sequences such as %20,
        // which a second, chained arg() could take for a place marker. The target is
        // percent-encoded and then HTML-escaped, while the visible text stays as it was found.
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(QString::fromLatin1(QUrl(found).toEncoded()).toHtmlEscaped(), found.toHtmlEscaped());
        done = match.capturedEnd();
    }
    html += text.mid(done).toHtmlEscaped();
    // The pre-wrap style keeps the mail text's line breaks and runs of spaces, which HTML would
    // otherwise fold into single spaces.
    return QStringLiteral("<p style=\"white-space: pre-wrap\">%1</p>").arg(html);
}

void setFaded(QWidget* widget, bool faded)
{
    // The effect is made on the first call and kept, so later calls only change its opacity.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(faded ? 0.5 : 1.0);
}

// A button that looks like a label, so that a click on the text can toggle the check box beside
// it. Auto-default is off here and in plainButton() because a dialog's buttons have it on by
// default, and the focused one would then take Return from the button that setDialogModeTo()
// chose.
QPushButton* labelButton(const QString& key, QWidget* parent)
{
    auto* button = new QPushButton(key, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return button;
}

QPushButton* plainButton(const QString& key, QWidget* parent)
{
    auto* button = new QPushButton(key, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The bus's target: a window may go while an answer is on its way to the
// GUI thread, so the answer reaches the window through a guarded pointer.
struct ShareLinkWindowController::Receiver {
    QPointer<ShareLinkWindowController> window;

    void success(const boost::shared_ptr<CreateLinkActionSuccess>& event)
    {
        // The subscription is by event type, so answers to other windows' actions arrive here too;
        // comparing the action lets only this window's own answer through.
        if (window && event->getAction() == window->createLinkAction_) {
            window->createLinkActionSuccess(event);
        }
    }
    void failure(const boost::shared_ptr<CreateLinkActionFailure>& event)
    {
        if (window && event->getAction() == window->createLinkAction_) {
            window->createLinkActionFailure(event);
        }
    }
};

ShareLinkWindowController::ShareLinkWindowController(std::shared_ptr<Pontrel::NodeItem> nodeItem)
    : nodeItem_(std::move(nodeItem))
{
    setWindowTitle(QStringLiteral("osx.sharelink.title"));
    panes_ = new QStackedWidget(this);
    createView_ = makeCreatePane();
    progressView_ = makeProgressPane();
    resultsView_ = makeResultsPane();
    errorView_ = makeErrorPane();
    for (QWidget* pane : {createView_, resultsView_, progressView_, errorView_}) {
        panes_->addWidget(pane);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panes_);
    // Runs while the widgets still hold their keys; the node's title and the numbers are filled in
    // afterwards by windowDidLoad(), which also needs all four panes to exist.
    LocalizationUtil::localizeWindow(this);
    windowDidLoad();
}

ShareLinkWindowController::~ShareLinkWindowController()
{
    EventBusIOS::sharedInstance().unsubscribe(receiver_);
    // The guarded pointer would clear itself only later, in QObject's destructor. Cleared here, it
    // turns away an answer from a bus that still holds the receiver while the window is being
    // taken apart.
    receiver_->window = nullptr;
}

ShareLinkWindowController* ShareLinkWindowController::open(std::shared_ptr<Pontrel::NodeItem> nodeItem)
{
    auto* window = new ShareLinkWindowController(std::move(nodeItem));
    // The window deletes itself when closed, by a button or by its close control, so the returned
    // pointer must not be used after that. A window constructed directly does not have this
    // attribute.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// Returns the header and hands its two labels back through the references, as the create and
// results panes each keep their own pair. The name is plain text so that a title holding tags is
// shown as typed.
QWidget* ShareLinkWindowController::makeNodeHeader(QLabel*& name, QLabel*& icon)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    icon = new QLabel(header);
    icon->setFixedSize(32, 32);
    name = new QLabel(header);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    row->addWidget(icon);
    row->addWidget(name, 1);
    return header;
}

QWidget* ShareLinkWindowController::makeCreatePane()
{
    // Made without a parent, like the other panes; the stacked widget takes ownership when the
    // constructor adds it.
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->addWidget(makeNodeHeader(nodeName_, iconView_));

    createPasswordCheckbox_ = new QCheckBox(QStringLiteral("osx.sharelink.password"), pane);
    passwordExpiresCheckbox_ = new QCheckBox(pane);
    passwordExpiresLabel_ = labelButton(QStringLiteral("osx.sharelink.limit"), pane);
    passwordExpiresTextbox_ = new QLineEdit(pane);
    passwordExpiresUses_ = new QLabel(QStringLiteral("osx.sharelink.uses"), pane);
    linkExpiresCheckBox_ = new QCheckBox(pane);
    linkExpiresLabel_ = labelButton(QStringLiteral("osx.sharelink.expiry"), pane);
    linkExpiresTextbox_ = new QLineEdit(pane);
    auto* days = new QLabel(QStringLiteral("osx.sharelink.days"), pane);
    sendEmailCheckbox_ = new QCheckBox(QStringLiteral("osx.sharelink.notify"), pane);
    for (QLineEdit* field : {passwordExpiresTextbox_, linkExpiresTextbox_}) {
        // Room for five digits plus 16 pixels for the frame and margins. It limits the width only,
        // not the length of what is typed.
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
        field->setAlignment(Qt::AlignRight);
        // Rewritten when the editing ends: a rewrite per key would turn a
        // typed "7.9" into 79.
        connect(field, &QLineEdit::textEdited, this, [this] { readNumberFields(); });
        // Return or a loss of focus ends the editing. The setText() calls that follow do not emit
        // textEdited, so readNumberFields() is not run again by them.
        connect(field, &QLineEdit::editingFinished, this, [this] { controlTextDidChange(); });
    }

    auto* grid = new QGridLayout;
    grid->addWidget(createPasswordCheckbox_, 0, 0, 1, 4);
    grid->addWidget(passwordExpiresCheckbox_, 1, 0);
    grid->addWidget(passwordExpiresLabel_, 1, 1);
    grid->addWidget(passwordExpiresTextbox_, 1, 2);
    grid->addWidget(passwordExpiresUses_, 1, 3);
    grid->addWidget(linkExpiresCheckBox_, 2, 0);
    grid->addWidget(linkExpiresLabel_, 2, 1);
    grid->addWidget(linkExpiresTextbox_, 2, 2);
    grid->addWidget(days, 2, 3);
    grid->addWidget(sendEmailCheckbox_, 3, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);
    column->addStretch(1);

    for (QCheckBox* box : {createPasswordCheckbox_, passwordExpiresCheckbox_, linkExpiresCheckBox_,
                           sendEmailCheckbox_}) {
        // Connected to clicked and not to toggled: setEnableStates() calls setChecked(), which
        // emits toggled, and would otherwise call itself again.
        connect(box, &QCheckBox::clicked, this, [this] { setEnableStates(); });
    }
    // click() does nothing on a disabled box, so a choice fixed by the policy cannot be changed
    // through its label; on an enabled box it emits clicked and so refreshes the states.
    connect(passwordExpiresLabel_, &QPushButton::clicked, passwordExpiresCheckbox_, &QCheckBox::click);
    connect(linkExpiresLabel_, &QPushButton::clicked, linkExpiresCheckBox_, &QCheckBox::click);

    auto* buttons = new QHBoxLayout;
    auto* cancel = plainButton(QStringLiteral("osx.sharelink.cancel"), pane);
    generateLinkButton_ = plainButton(QStringLiteral("osx.sharelink.generate"), pane);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(generateLinkButton_, &QPushButton::clicked, this, [this] { createLinkClicked(); });
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(generateLinkButton_);
    column->addLayout(buttons);
    return pane;
}

QWidget* ShareLinkWindowController::makeProgressPane()
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    auto* text = new QLabel(QStringLiteral("osx.sharelink.progress"), pane);
    text->setAlignment(Qt::AlignCenter);
    spinner_ = new QProgressBar(pane);
    spinner_->setTextVisible(false);
    spinner_->setRange(0, 1);
    auto* cancel = plainButton(QStringLiteral("osx.sharelink.cancel"), pane);
    // This closes the window without cancelling the action; an answer that comes after the window
    // is destroyed is dropped by the Receiver.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    column->addStretch(1);
    column->addWidget(text);
    column->addWidget(spinner_);
    column->addStretch(1);
    column->addWidget(cancel, 0, Qt::AlignRight);
    return pane;
}

QWidget* ShareLinkWindowController::makeResultsPane()
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->addWidget(makeNodeHeader(nodeNameResults_, iconViewResults_));
    linkField_ = new QTextBrowser(pane);
    linkField_->setReadOnly(true);
    // Otherwise a click on a link would make the browser load it in place of the mail text, which
    // copyFullText() reads from this widget.
    linkField_->setOpenLinks(false);
    linkField_->setMinimumHeight(90);
    column->addWidget(linkField_, 1);
    auto* buttons = new QHBoxLayout;
    auto* copyText = plainButton(QStringLiteral("osx.sharelink.copytext"), pane);
    auto* copyLink = plainButton(QStringLiteral("osx.sharelink.copylink"), pane);
    auto* mail = plainButton(QStringLiteral("osx.sharelink.email"), pane);
    doneButton_ = plainButton(QStringLiteral("osx.sharelink.done"), pane);
    connect(copyText, &QPushButton::clicked, this, [this] { copyFullText(); });
    connect(copyLink, &QPushButton::clicked, this, [this] { copyLinkText(); });
    connect(mail, &QPushButton::clicked, this, [this] { emailLink(); });
    connect(doneButton_, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(copyText);
    buttons->addWidget(copyLink);
    buttons->addWidget(mail);
    buttons->addStretch(1);
    buttons->addWidget(doneButton_);
    column->addLayout(buttons);
    return pane;
}

QWidget* ShareLinkWindowController::makeErrorPane()
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    errorMessageLabel_ = new QLabel(pane);
    // The message may hold text from outside the program, so it is shown as plain text and not
    // read as markup.
    errorMessageLabel_->setTextFormat(Qt::PlainText);
    errorMessageLabel_->setWordWrap(true);
    errorMessageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QHBoxLayout;
    auto* back = plainButton(QStringLiteral("osx.sharelink.back"), pane);
    errorViewCloseButton_ = plainButton(QStringLiteral("osx.sharelink.close"), pane);
    connect(back, &QPushButton::clicked, this, [this] { backClicked(); });
    connect(errorViewCloseButton_, &QPushButton::clicked, this, &QDialog::close);
    column->addStretch(1);
    column->addWidget(errorMessageLabel_);
    column->addStretch(1);
    buttons->addStretch(1);
    buttons->addWidget(back);
    buttons->addWidget(errorViewCloseButton_);
    column->addLayout(buttons);
    return pane;
}

void ShareLinkWindowController::windowDidLoad()
{
    receiver_ = boost::make_shared<Receiver>();
    receiver_->window = this;
    EventBusIOS& bus = EventBusIOS::sharedInstance();
    // Subscribed before any action can be executed, so no answer to this window is missed.
    bus.subscribe(typeid(CreateLinkActionSuccess), receiver_, &Receiver::success, false, true);
    bus.subscribe(typeid(CreateLinkActionFailure), receiver_, &Receiver::failure, false, true);
    setDialogModeTo(Create);

    const QString title = nodeItem_ ? QString::fromStdString(nodeItem_->title()) : QString();
    const QIcon icon = nodeItem_ ? NodeItemOSX::icon(*nodeItem_) : QIcon();
    for (QLabel* name : {nodeName_, nodeNameResults_}) {
        name->setText(title);
    }
    for (QLabel* view : {iconView_, iconViewResults_}) {
        view->setPixmap(icon.pixmap(32, 32));
    }
    const NodePtr node = nodeItem_ ? NodeItemCore2::nodePtr(*nodeItem_) : NodePtr();
    // Made even when there is no node, because setEnableStates() reads the policy from it without
    // a null check. It is used again for each try, so the receiver's comparison holds after Back
    // as well.
    createLinkAction_ = boost::make_shared<CreateLinkAction>(node);
    // Defaults first: the policy's steps check boxes, not numbers.
    linkExpiryDays_ = createLinkAction_->getDefaultLinkExpiryDays();
    passwordExpiryUses_ = createLinkAction_->getDefaultPasswordExpiryUses();
    linkExpiresTextbox_->setText(QString::number(linkExpiryDays_));
    passwordExpiresTextbox_->setText(QString::number(passwordExpiryUses_));
    setEnableStates();
    if (!node) {
        // Nothing enables the button again, so a window without a node can only be cancelled.
        generateLinkButton_->setEnabled(false);
    }
}

void ShareLinkWindowController::setDialogModeTo(int mode)
{
    mode_ = mode;
    // Puts the bar at rest and clears both default buttons first, so each case sets only what
    // differs. The Error pane therefore has no default button, and an unknown mode is recorded but
    // leaves the current pane up.
    spinner_->setRange(0, 1);
    doneButton_->setDefault(false);
    generateLinkButton_->setDefault(false);
    switch (mode) {
    case Create:
        panes_->setCurrentWidget(createView_);
        generateLinkButton_->setDefault(true);
        break;
    case Results:
        panes_->setCurrentWidget(resultsView_);
        doneButton_->setDefault(true);
        break;
    case Progress:
        panes_->setCurrentWidget(progressView_);
        spinner_->setRange(0, 0);
        break;
    case Error:
        panes_->setCurrentWidget(errorView_);
        break;
    default:
        break;
    }
}

// Works out every option's state in three passes whose order matters: enable what a former call
// may have disabled, apply the policy, then apply the dependence of one box on another. A later
// pass overrides an earlier one. It needs createLinkAction_ and runs after each click on a box.
void ShareLinkWindowController::setEnableStates()
{
    const CreateLinkAction& action = *createLinkAction_;
    // The password, link expiry and mail boxes are not in this list, as only the policy disables
    // them and nothing here enables them again.
    for (QWidget* widget : {static_cast<QWidget*>(passwordExpiresCheckbox_), static_cast<QWidget*>(passwordExpiresTextbox_),
                            static_cast<QWidget*>(linkExpiresTextbox_), static_cast<QWidget*>(passwordExpiresUses_)}) {
        widget->setEnabled(true);
    }
    // An unchecked box leads to the PRIVATE level in createLinkClicked(), so this fixes the choice
    // to that level when links without a login are not allowed.
    if (!action.getAllowLinksWithoutLogin()) {
        createPasswordCheckbox_->setEnabled(false);
        createPasswordCheckbox_->setChecked(false);
    }
    // No unlimited links means that the limit is forced on: the box is checked and locked, while
    // its number stays editable.
    if (!action.getAllowLinksWithoutLimit()) {
        passwordExpiresCheckbox_->setEnabled(false);
        passwordExpiresCheckbox_->setChecked(true);
    }
    if (!action.getAllowLinksWithoutTimeout()) {
        linkExpiresCheckBox_->setEnabled(false);
        linkExpiresCheckBox_->setChecked(true);
    }
    if (!action.getAllowEmailNotification()) {
        sendEmailCheckbox_->setEnabled(false);
        sendEmailCheckbox_->setChecked(false);
    }
    if (!passwordExpiresCheckbox_->isChecked()) {
        passwordExpiresTextbox_->setEnabled(false);
    }
    if (!linkExpiresCheckBox_->isChecked()) {
        linkExpiresTextbox_->setEnabled(false);
    }
    const bool password = createPasswordCheckbox_->isChecked();
    passwordExpiresUses_->setEnabled(password);
    passwordExpiresLabel_->setEnabled(password);
    setFaded(passwordExpiresUses_, !password);
    setFaded(passwordExpiresLabel_, !password);
    // Comes last because the login limit applies only to password links, and so it also undoes a
    // limit the policy forced on above. With the password checked again, the limit box returns
    // unchecked, unless the policy checks it.
    if (!password) {
        passwordExpiresCheckbox_->setEnabled(false);
        passwordExpiresCheckbox_->setChecked(false);
        passwordExpiresTextbox_->setEnabled(false);
    }
}

// Stores the numbers as typed, without a lower bound, and leaves the fields alone so that typing
// is not disturbed. An empty field gives 0.
void ShareLinkWindowController::readNumberFields()
{
    passwordExpiryUses_ = leadingInteger(passwordExpiresTextbox_->text());
    linkExpiryDays_ = leadingInteger(linkExpiresTextbox_->text());
}

// Raises both numbers to at least 1 and writes them back, whichever field was edited: "7.9"
// becomes 7, while "-3" and an empty field become 1.
void ShareLinkWindowController::controlTextDidChange()
{
    readNumberFields();
    passwordExpiryUses_ = std::max<std::int64_t>(1, passwordExpiryUses_);
    linkExpiryDays_ = std::max<std::int64_t>(1, linkExpiryDays_);
    passwordExpiresTextbox_->setText(QString::number(passwordExpiryUses_));
    linkExpiresTextbox_->setText(QString::number(linkExpiryDays_));
}

void ShareLinkWindowController::createLinkClicked()
{
    if (!nodeItem_ || !NodeItemCore2::nodePtr(*nodeItem_)) {
        return;
    }
    // What the fields show now, as Generate may come before their editing
    // has ended.
    readNumberFields();
    // The options belong to the action and outlast a failed try. That is why an unchecked box
    // removes its key below: after Back, a limit set in the first try would otherwise be sent
    // again.
    ServerModel::CreateLinkOptions& options = *createLinkAction_->getCreateLinkOptions();
    options.setAuthLevel(createPasswordCheckbox_->isChecked() ? ServerModel::LinkAuthLevel_PROTECTED
                                                              : ServerModel::LinkAuthLevel_PRIVATE);
    if (passwordExpiresCheckbox_->isChecked()) {
        // A number below 1 ends the call before the mode changes, so the create pane stays up and
        // nothing is executed.
        if (passwordExpiryUses_ < 1) {
            return;
        }
        options.setProtectedLoginLimit(passwordExpiryUses_);
    } else {
        options.removeKey("protectedLoginLimit");
    }
    if (linkExpiresCheckBox_->isChecked()) {
        if (linkExpiryDays_ < 1) {
            return;
        }
        // The field counts days and the option seconds: 7 days are sent as 604800.
        options.setExpiresInSecondsFromNow(linkExpiryDays_ * kSecondsPerDay);
    } else {
        options.removeKey("expiresInSecondsFromNow");
    }
    // Done before execute(), so that an answer, however soon it comes, has the last word on which
    // pane is shown.
    setDialogModeTo(Progress);
    options.setNotifyLinkCreatorOnDownload(sendEmailCheckbox_->isChecked());
    // Until a new result is stored, mailUrl() returns an empty URL and no mail is opened for the
    // former link.
    link_.reset();
    createLinkAction_->execute();
}

void ShareLinkWindowController::createLinkActionSuccess(const boost::shared_ptr<CreateLinkActionSuccess>& event)
{
    setDialogModeTo(Results);
    link_ = event->getAction()->getResult();
    if (!link_) {
        return;
    }
    linkUrl_ = QString::fromStdString(link_->getFullUrl());
    linkField_->setHtml(linkedHtml(QString::fromStdString(link_->getEmailText())));
    // The full URL carries the link's token.
    ZYR_DEBUG(kShareLinkChannel, "Created link: {0}", openUrlForLog(link_->getFullUrl()));
}

void ShareLinkWindowController::createLinkActionFailure(const boost::shared_ptr<CreateLinkActionFailure>& event)
{
    reportFailure("Error creating link: " + event->getFailureMessage());
}

void ShareLinkWindowController::reportFailure(const std::string& message)
{
    errorMessageLabel_->setText(QString::fromStdString(message));
    setDialogModeTo(Error);
}

void ShareLinkWindowController::backClicked()
{
    // The boxes and fields keep what the user entered, so Generate can be pressed again at once
    // with the same options.
    setDialogModeTo(Create);
}

void ShareLinkWindowController::copyFullText()
{
    // Copies the whole text as displayed, without the markup that linkedHtml() added;
    // copyLinkText() copies the bare URL instead.
    QGuiApplication::clipboard()->setText(linkField_->toPlainText());
}

void ShareLinkWindowController::copyLinkText()
{
    QGuiApplication::clipboard()->setText(linkUrl_);
}

QUrl ShareLinkWindowController::mailUrl() const
{
    // A link is stored only from an answer to this window's action, which createLinkClicked()
    // executes only with a node item, so nodeItem_ is set wherever this check is passed.
    if (!link_) {
        return QUrl();
    }
    // Every byte outside the unreserved set is encoded, so "&", "=" and "?"
    // in a title or the server's text stay inside their own field.
    const QByteArray subject = QUrl::toPercentEncoding(QString::fromStdString(nodeItem_->title()));
    // For example, "A & B" becomes "A%20%26%20B".
    const QByteArray body = QUrl::toPercentEncoding(QString::fromStdString(link_->getEmailText()));
    // Both fields are encoded already, so the whole is read as an encoded URL; building it from a
    // decoded string could treat the percent signs differently.
    return QUrl::fromEncoded("mailto:?subject=" + subject + "&body=" + body, QUrl::StrictMode);
}

void ShareLinkWindowController::emailLink()
{
    const QUrl url = mailUrl();
    if (!url.isEmpty()) {
        QDesktopServices::openUrl(url);
    }
}
