#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemUploadTarget.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemMimeData.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardHolder.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/PreviewUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/QVProcessMonitor.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/DocumentOpener.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/IconID.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/QuickLookAction.h"
#include "Keldar/LocalisedString.h"
#include "Ostrum/Debug/Channel.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtWidgets/QFileIconProvider>

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>

#include <functional>

#include <fmt/format.h>

namespace {

const char* const kNodeItemOSXChannel = "NodeItemOSX";
// The program's own document picture, where the icon theme has none.
const char* const kGenericDocumentImage = "generic-document";

NodePtr nodeOf(Pontrel::NodeItem& item)
{
    return NodeItemCore2::nodePtr(item);
}

template <class Type>
bool hasIdentityType(const NodePtr& node)
{
    return node->isType<NodeIDConcreteType<Type>>();
}

// The image of the program's resources of that name; null when it has none.
QIcon namedImage(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return {};
    }
    const QDir images(QString::fromStdString(Halvik::UserFolders::resourceDirectory()) + QStringLiteral("/Images"));
    const QString file = QString::fromStdString(name);
    QStringList candidates;
    if (QFileInfo(file).suffix().isEmpty()) {
        candidates << file + QStringLiteral(".svg") << file + QStringLiteral(".png");
    } else {
        candidates << file;
    }
    for (const QString& candidate : candidates) {
        const QString path = images.filePath(candidate);
        if (QFileInfo(path).isFile()) {
            QIcon image(path);
            if (!image.availableSizes().isEmpty() || path.endsWith(QLatin1String(".svg"))) {
                return image;
            }
        }
    }
    return {};
}

// The theme's icon of the type, its generic family's, else the program's
// document picture.
QIcon iconForType(const QMimeType& type)
{
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
            return QIcon::fromTheme(name);
        }
    }
    return namedImage(kGenericDocumentImage);
}

QIcon fileIcon(const NodePtr& node)
{
    const QMimeDatabase database;
    const std::string contentType = node->getContentType();
    if (!contentType.empty()) {
        // A type the database does not know has no icon of its own (the
        // dynamic-type case): the extension decides instead.
        const QMimeType type = database.mimeTypeForName(QString::fromStdString(contentType));
        if (type.isValid() && !type.isDefault()) {
            return iconForType(type);
        }
    }
    const std::string extension = node->getFileExtension();
    if (extension.size() > 1) {
        return iconForType(
            database.mimeTypeForFile(QStringLiteral("x") + QString::fromStdString(extension), QMimeDatabase::MatchExtension));
    }
    // The empty type's icon.
    return iconForType(database.mimeTypeForName(QStringLiteral("application/octet-stream")));
}

// The icon is made and drawn on the GUI thread, where QIcon belongs.
QImage pictureOf(const std::function<QIcon()>& makeIcon, QSize size)
{
    if (size.isEmpty()) {
        return {};
    }
    return PreviewUtil::drawnOnGuiThread([&makeIcon, size] {
        const QIcon icon = makeIcon();
        return icon.isNull() ? QImage() : icon.pixmap(size).toImage();
    });
}

std::string localised(const char* key)
{
    return LocalisedString::localised(key);
}

void showNotSyncedAlert()
{
    Pontrel::AlertManager::instance()->showAlert(localised("kvq.notsynced.warning.title"),
                                                 localised("kvq.notsynced.warning.message"), nullptr, "ios.ok");
}

// The title of the document in a sentence; the text unchanged when the
// table's text lost its placeholder.
std::string withTitle(const char* key, const std::string& title)
{
    const std::string text = localised(key);
    try {
        return fmt::format(fmt::runtime(text), title);
    } catch (const fmt::format_error&) {
        return text;
    }
}

// Nothing took the copy: the edit ends and the copy goes, so nothing
// stays checked out with nobody editing it, and the user hears why
// nothing opened. (The editing manager keeps a copy that holds changes.)
void endUnopenedEdit(const NodePtr& node, const EditableDocumentPtr& document)
{
    node->cleanupFile();
    const std::string title = boost::filesystem::path(document->getFilePath()).filename().string();
    const bool refused = DocumentOpener::isExecutableType(document->getFilePath());
    Pontrel::AlertManager::instance()->showAlert(
        localised(refused ? "osx.openin.refused.title" : "osx.openin.noapplication.title"),
        withTitle(refused ? "osx.openin.refused.message" : "osx.openin.noapplication.message", title), nullptr,
        "ios.ok");
}

// Hands the checked-out copy to its type's default application and has
// the monitor follow the editor; an editor started by D-Bus activation, or
// a hand-off through xdg-open, leaves no process to follow.
void launchEditor(const NodePtr& node, const EditableDocumentPtr& document)
{
    const long pid = DocumentOpener::launchDefaultApplication(document, [node, document] {
        // A changed copy had an editor after all.
        if (!node->isFileModified()) {
            endUnopenedEdit(node, document);
        }
    });
    if (pid > 0) {
        QVProcessMonitor::instance().registerApplicationForNode(pid, node, document->getFilePath(), true);
    } else if (pid == 0) {
        ZYR_DEBUG(kNodeItemOSXChannel, "{0} was handed on without an editor process to follow", document->getFilePath());
    } else {
        endUnopenedEdit(node, document);
    }
}

} // namespace

namespace NodeItemOSX {

QIcon defaultFolderIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::Folder);
}

QIcon icon(Pontrel::NodeItem& item)
{
    const NodePtr node = nodeOf(item);
    if (!node) {
        return {};
    }
    if (hasIdentityType<NodeIDTypes::BrowseLibraryGroup_type>(node)) {
        return namedImage("BrowseLibrariesRoot");
    }
    if (hasIdentityType<NodeIDTypes::RecentHistory_type>(node)) {
        return namedImage("icon_recent_range");
    }
    if (node->getID().isBrowseLibrary()) {
        return namedImage("icon_browse_library");
    }
    const IconID iconID = node->getIconID();
    if (iconID.getIconSet() == IconID::Resource) {
        const QIcon resource = namedImage(iconID.getResourceName());
        if (!resource.isNull()) {
            return resource;
        }
    }
    if (item.isFile()) {
        return fileIcon(node);
    }
    if (item.forMainMenu()) {
        const QIcon menuIcon = namedImage(node->getID().getDefaultIcon());
        if (!menuIcon.isNull()) {
            return menuIcon;
        }
    }
    return defaultFolderIcon();
}

QIcon tempPOCBrosweCellIcon(Pontrel::NodeItem& item)
{
    if (!nodeOf(item)) {
        return {};
    }
    return item.showsInMenu() ? defaultFolderIcon() : icon(item);
}

QImage previewImage(Pontrel::NodeItem& item, QSize size)
{
    const NodePtr node = nodeOf(item);
    if (!node) {
        return {};
    }
    if (item.showsInMenu() || node->getID().isRecentGroup()) {
        return pictureOf(defaultFolderIcon, size);
    }
    const IconID iconID = node->getIconID();
    if (iconID.getIconSet() == IconID::Resource) {
        const std::string stem
            = QFileInfo(QString::fromStdString(iconID.getResourceName())).completeBaseName().toStdString();
        const QImage preview = pictureOf([&stem] { return namedImage(stem + "-preview"); }, size);
        if (!preview.isNull()) {
            return preview;
        }
    }
    if (!item.isFile()) {
        return pictureOf([&item] { return icon(item); }, size);
    }
    try {
        // Held only while the thumbnail is drawn: its release deletes it.
        const auto copy = NodeItemCore2::temporaryFileForPreview(item);
        if (!copy) {
            return {};
        }
        return PreviewUtil::imageWithPreviewOfFileAtPath(QString::fromStdString(copy->getNonsecureFilePath().string()),
                                                         size, true);
    } catch (const LocalStorage::FileOpenError&) {
        return {};
    }
}

void copyToPasteboard(Pontrel::NodeItem& item, Pasteboard& pasteboard, bool clear, bool cut, bool usePromises)
{
    // Qt's data cannot grow once written: adding writes the earlier holders
    // again with the new one after them.
    NodeItemMimeData::Holders holders;
    if (!clear) {
        if (const auto* held = qobject_cast<const NodeItemMimeData*>(pasteboard.mimeData())) {
            holders = held->holders();
        }
    }
    holders.push_back(boost::make_shared<NodeItemPasteboardHolder>(item.shared_from_this(), cut, usePromises));
    pasteboard.setMimeData(new NodeItemMimeData(std::move(holders)));
}

void copyToPasteboard(Pontrel::NodeItem& item, Pasteboard& pasteboard, bool usePromises)
{
    copyToPasteboard(item, pasteboard, true, false, usePromises);
}

void cutToPasteboard(Pontrel::NodeItem& item, Pasteboard& pasteboard)
{
    copyToPasteboard(item, pasteboard, true, true, false);
}

std::string checkoutFileForEdit(Pontrel::NodeItem& item, bool refresh, const std::string& oldPath)
{
    const NodePtr node = nodeOf(item);
    return node ? node->checkoutFileForEdit(refresh, oldPath) : std::string();
}

void openExternally(Pontrel::NodeItem& item)
{
    const NodePtr node = nodeOf(item);
    if (!node || !item.isFile()) {
        return;
    }
    if (!item.canOpenIn()) {
        boost::make_shared<QuickLookAction>(node)->execute();
        return;
    }
    EditableDocumentPtr document;
    if (item.isBundle()) {
        // The editing manager copies the bundle in from a plain copy of its
        // folder, which goes when this returns.
        boost::shared_ptr<TemporaryNonsecureFile> plainCopy;
        try {
            plainCopy = NodeItemCore2::recursivelyCopyOut(item, nullptr);
        } catch (const std::exception& error) {
            ZYR_ERROR(kNodeItemOSXChannel, "No plain copy of {0} to open: {1}", item.description(), error.what());
            return;
        }
        Pontrel::AlertManager::instance()->showAlert(localised("osx.bundle.warning.title"),
                                                     localised("osx.bundle.warning.message"), nullptr, "ios.ok");
        document = node->checkoutEditableDocument(false, plainCopy->getNonsecureFilePath().string());
    } else {
        document = node->checkoutEditableDocument(false, std::string());
    }
    if (!document) {
        showNotSyncedAlert();
        return;
    }
    launchEditor(node, document);
}

void uploadFile(Pontrel::NodeItem& item, const std::string& path)
{
    const NodePtr node = nodeOf(item);
    const std::shared_ptr<Pontrel::NodeItemDelegate> delegate = item.getWeakDelegate();
    if (!node || !delegate) {
        return;
    }
    if (!item.isWritable()) {
        Pontrel::AlertManager::instance()->showModalAlert(localised("osx.not.writeable.title"),
                                                          withTitle("osx.not.writeable.text", item.title()), {"ios.ok"});
        return;
    }
    const auto target = std::dynamic_pointer_cast<NodeItemUploadTarget>(delegate);
    if (!target) {
        ZYR_WARN(kNodeItemOSXChannel, "The delegate of {0} takes no uploads", item.description());
        return;
    }
    target->uploadFileToServer({path}, item.parent(), item.shared_from_this(), false);
}

} // namespace NodeItemOSX
