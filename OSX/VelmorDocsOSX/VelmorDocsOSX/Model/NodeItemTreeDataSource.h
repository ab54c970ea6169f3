#pragma once

// The tree of node items as a Qt item model, one instance per view: the
// column browser, an outline, or the left menu (main-menu mode). Rows are
// the items' children in the order the items give them; the model keeps
// per shown parent the list it last reported, so a change of an item's
// children becomes the exact removals and insertions.

#include <QtCore/QAbstractItemModel>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include <QtWidgets/QTreeView>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QVBrowser;

namespace Pontrel {
class NodeItem;
class NodeItemPath;
} // namespace Pontrel

class NodeItemTreeDataSource : public QAbstractItemModel {
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<Pontrel::NodeItem>;
    using Items = std::vector<ItemPtr>;

    // Two columns fit beside the left menu and the preview pane of a window
    // 1024 wide, three at 1366.
    static constexpr double DefaultColumnWidth = 250.0;
    static constexpr int BrowserRowHeight = 44;

    explicit NodeItemTreeDataSource(QObject* parent = nullptr);
    ~NodeItemTreeDataSource() override;

    // The shared root item on first use, filtered for the menu in
    // main-menu mode; set forMainMenu before anything reads the root.
    ItemPtr rootItem();
    void setRootItem(ItemPtr item);
    bool forMainMenu() const { return forMainMenu_; }
    void setForMainMenu(bool value) { forMainMenu_ = value; }

    void setBrowser(QVBrowser* browser);
    QVBrowser* browser() const { return browser_; }
    void setOutlineView(QTreeView* view);
    QTreeView* outlineView() const { return outline_; }

    // The item of an index (the root for an invalid one).
    ItemPtr itemAt(const QModelIndex& index) const;
    static Pontrel::NodeItem* itemOf(const QModelIndex& index);
    // The index of the path's items below the root: none when the path has
    // another root, a prefix when an item is no longer among its parent's
    // children, the root's own (invalid) index for the root alone.
    struct PathIndex {
        bool found = false;
        QModelIndex index;
        std::vector<int> rows;
    };
    PathIndex indexPathForItem(const Pontrel::NodeItemPath& path);

    // Browser column widths per folder, in the server's preferences.
    double initialWidthForFolder(const ItemPtr& folder) const;
    void userResizedFolder(const ItemPtr& folder, double width) const;

    // Notices from the items (main thread).
    void childrenUpdated(const ItemPtr& item);
    void myselfUpdated(const ItemPtr& item);
    void browseFailed(const ItemPtr& item, const std::string& message);
    // The browser's last column changed, or its view scrolled or resized.
    void browserDidChangeLastColumn();
    void viewResized();

    // Uploads local files into the target folder (as a new version of the
    // existing document when one is given); false without a target.
    bool uploadFileToServer(const std::vector<std::string>& paths, const ItemPtr& target, const ItemPtr& existing,
                            bool prompt);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drag out: the drag action's data for the rows (column 0, in row
    // order); none in main-menu mode or when the action is not offered.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // Drop in: the target the drop's position names, then the drop action
    // over the drop's data decides.
    ItemPtr dropTarget(int row, const QModelIndex& parent) const;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    // A drag of several rows shows the standard image with a caption above.
    static QPixmap composedDragPixmap(const QPixmap& standard, int count, QPoint* hotSpot = nullptr);

    // The outline's column identifiers, in column order.
    static const std::vector<std::string>& outlineColumns();

private:
    struct Entry {
        ItemPtr item;
        Pontrel::NodeItem* parent = nullptr;
        Items shown;
        bool listed = false;
    };
    class Forwarder;

    Entry* entryOf(Pontrel::NodeItem* item) const;
    Entry& entryFor(const ItemPtr& item, Pontrel::NodeItem* parent) const;
    Pontrel::NodeItem* rootPtr() const;
    void adopt(const ItemPtr& item) const;
    QModelIndex indexOfItem(Pontrel::NodeItem* item) const;
    void forgetBelow(Entry& entry);
    void applyChildren(Entry& entry, Items fresh);
    void substituteSameNodes(Entry& entry, std::size_t first, std::size_t last, const Items& fresh,
                             std::size_t freshEnd);
    void refreshRows(Entry& entry);
    void placeholdersAfterChildren(const ItemPtr& item);
    // The browser's empty placeholder, worded for what the shown item is.
    void drawEmptyDisplay(const ItemPtr& shown, bool draw);
    bool showsAsLoading(const ItemPtr& folder) const;
    ItemPtr shownFolder() const;

    mutable ItemPtr root_;
    mutable std::unordered_map<Pontrel::NodeItem*, Entry> entries_;
    bool forMainMenu_ = false;
    QPointer<QVBrowser> browser_;
    QPointer<QTreeView> outline_;
    std::shared_ptr<Forwarder> forwarder_;
};
