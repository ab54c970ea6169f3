#pragma once
// NodeID: the identity of every node the client shows, stores, indexes or
// sends: a node type and a signed 64-bit id. The type is not a field: each
// type has its own concrete class, NodeIDConcreteType<T> (NodeIDTypes.h),
// which answers its one process-wide descriptor, a NodeID::NodeType.
//
// Identities are immutable once made and live in NodeIDPtrs (shared
// pointers to const), so any thread may read, compare, hash and pass them
// without locks. They leave the process in fixed forms: the text form
// "ChannelNode-12" (also the file name of per-node files), the JSON object
// {"id", "type"}, the index document fields "id" and "type", and a Boost
// text archive. The heavy parts of those forms (Lucene++, the archives) are
// kept out of this header.

#include "Ostrum/HashCode.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/operators.hpp>
#include <boost/shared_ptr.hpp>
#include <fmt/ostream.h>

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>

namespace Lucene {
class Document;
class Query;
class Term;
} // namespace Lucene

namespace boost::filesystem {
class path;
} // namespace boost::filesystem

namespace ServerModel {
class EntityHandle;
} // namespace ServerModel

class JsonWrapper;
class Node;
class NodeClass;
class NodeID;
enum class NodeViewedAction : std::int32_t;

typedef boost::shared_ptr<Node> NodePtr;
typedef boost::shared_ptr<const NodeID> NodeIDPtr;
typedef std::deque<NodeIDPtr> NodeIDList;
typedef boost::shared_ptr<NodeIDList> NodeIDListPtr;

class NodeID : public boost::less_than_comparable<NodeID>,
               public boost::equality_comparable<NodeID>,
               public boost::enable_shared_from_this<NodeID>,
               public HasHashCode {
public:
    typedef std::int64_t value_t;

    // The process-wide descriptor of one node type: its model-type name,
    // default icon and behaviour flags. Exactly one per type, made on first
    // use and never destroyed, so its address identifies the type for the
    // whole run; that address is also its hash code (HasHashCode's, never
    // overridden). Stateless; every operation is safe on any thread.
    class NodeType : private boost::noncopyable,
                     public boost::less_than_comparable<NodeType>,
                     public boost::equality_comparable<NodeType>,
                     public HasHashCode {
    public:
        // The model-type name; the reference stays valid until exit.
        virtual const std::string& getModelType() const = 0;
        virtual const std::string& getDefaultIcon() const = 0;
        virtual bool getIsContentNode() const;
        virtual bool getIsMainMenuNode() const;
        virtual bool getIsBrowseNode() const;
        virtual bool getFetchesChildrenFromServer() const;
        virtual bool getShowsChildrenInMainMenu() const;
        virtual bool getHasEditButton() const;

        // The part of the model-type name after its last ".", or the whole name.
        std::string shortModelType() const;
        // The index term of field "type" holding the full model-type name.
        boost::shared_ptr<Lucene::Term> getModelTypeTerm() const;

        // Same type: the same model-type constant.
        bool operator==(const NodeType& other) const;
        // Model-type names compared as byte strings.
        bool operator<(const NodeType& other) const;

    protected:
        NodeType() = default;
        // Descriptors are never deleted through this base (nor at all).
        ~NodeType() override = default;
    };

    // Index field names, with the wide twins the index works in.
    static const std::string FIELD_value;
    static const std::string FIELD_modelType;
    static const std::wstring wFIELD_value;
    static const std::wstring wFIELD_modelType;

    // The value combined with the descriptor's hash code: equal identities
    // hash alike within one run; never stored or sent (it changes per run).
    std::uint64_t getHashCode() const override;
    virtual const NodeType& getType() const = 0;
    ~NodeID() override;
    // A new identity of the same concrete class and value.
    virtual NodeIDPtr clone() const = 0;
    // A clone allocated on its own, handed to the archive code.
    virtual NodeIDPtr serialise_clone() const = 0;

    // Makers; an empty result when no node type has the class's name.
    static NodeIDPtr make(const NodeClass& nodeClass, value_t value);
    static NodeIDPtr make(const std::string& modelType, value_t value);
    // By the handle's type name and id.
    static NodeIDPtr make(const boost::shared_ptr<ServerModel::EntityHandle>& handle);
    static NodeIDPtr makeChannelNodeID(value_t value);
    static NodeIDPtr makeFormInstanceNodeID(value_t value);
    static NodeIDPtr makeLibraryNodeID(value_t value);
    static NodeIDPtr makeFormLibraryNodeID(value_t value);
    // The JSON object form read back: empty without an integer "id"; a
    // BrowseLibrary or BrowseChannelNode written so comes back as a Library
    // or ChannelNode.
    static NodeIDPtr construct(const JsonWrapper& json);
    // The index document form read back; throws boost::bad_lexical_cast for
    // an "id" that is not a number and Zyr::NullPointerException without one.
    static NodeIDPtr construct(Lucene::Document& document);
    // The text form read back (see NodeID.cpp for the accepted shapes).
    static NodeIDPtr constructFromFileNameString(const std::string& text);
    static NodeIDPtr constructFromFileName(const boost::filesystem::path& path);
    // The archived form read back; the archive library's exceptions pass.
    static NodeIDPtr parseArchiveString(const std::string& archive);

    const value_t& getValue() const { return value_; }
    const std::string& getModelType() const;
    std::string getDefaultIcon() const;
    // The owning NodeIDPtr; boost::bad_weak_ptr when no NodeIDPtr owns this.
    NodeIDPtr getHandle() const;
    explicit operator NodeIDPtr() const { return clone(); }
    NodeClass getClass() const;
    // The node through the shared node factory (for a clone of this
    // identity); empty when it cannot be had.
    NodePtr getNode() const;

    // "ChannelNode-12": short model type, "-", the value as unsigned decimal.
    std::string toString() const;
    // The text form of normaliseFormInstanceToChannelNode().
    std::string fileName() const;
    // A FormInstance identity becomes the ChannelNode of the same value.
    NodeIDPtr normaliseFormInstanceToChannelNode() const;
    std::string archiveToString() const;

    // The server's entity handle: a new JSON object with exactly "id" and
    // "type" (the model-type name; Library for a BrowseLibrary, ChannelNode
    // for a BrowseChannelNode). Its raw object is the JSON object form.
    explicit operator boost::shared_ptr<ServerModel::EntityHandle>() const;

    // A new index document holding "id" and "type".
    explicit operator boost::shared_ptr<Lucene::Document>() const;
    // The query that finds this identity's document.
    explicit operator boost::shared_ptr<Lucene::Query>() const;
    // The term of the value alone, whatever the type.
    boost::shared_ptr<Lucene::Term> getValueTerm() const;

    bool operator==(const NodeID& other) const;
    bool operator<(const NodeID& other) const;
    bool equals(const NodeIDPtr& other) const;

    bool isChannelNode() const;
    bool isBrowseChannelNode() const;
    bool isChannelNodeOrBrowse() const;
    bool isBrowseType() const;
    bool isMenuRoot() const;
    bool isFormSubmenu() const;
    bool isFormLibrary() const;
    bool isFormInstance() const;
    bool isLibrary() const;
    bool isLibraryRoot() const;
    bool isBrowseLibrary() const;
    bool isRecentGroup() const;
    bool isBrowseRoot() const;
    bool isSearch() const;
    bool isBrowseSearch() const;
    bool isSavedSearch() const;
    bool isNotebookFile() const;
    bool isLocalFile() const;
    bool isWorkspace() const;
    bool isWorkspaceRoot() const;
    bool isWorkspaceFolder() const;
    bool isCompoundFileMember() const;
    bool isAnnotationBackup() const;
    bool isPinboardRoot() const;
    bool isPinboardGroup() const;
    // Every type but CompoundFileMember.
    bool shouldPersist() const;

    bool isContentNode() const { return getType().getIsContentNode(); }
    bool isMainMenuNode() const { return getType().getIsMainMenuNode(); }
    bool isBrowseNode() const { return getType().getIsBrowseNode(); }
    bool getFetchesChildrenFromServer() const { return getType().getFetchesChildrenFromServer(); }
    bool getShowsChildrenInMainMenu() const { return getType().getShowsChildrenInMainMenu(); }
    bool getHasEditButton() const { return getType().getHasEditButton(); }

    // Node::sendNodeIDPropertiesUpdated / sendNodeIDInvalidatedChildren with
    // getHandle(): the signal on the caller's thread, then the event for the
    // worker pool. boost::bad_weak_ptr when no NodeIDPtr owns this.
    void sendPropertiesUpdated() const;
    void sendInvalidatedChildren() const;

    // Emits Node::nodeWasViewed with a clone, the action and the text, on the
    // caller's thread.
    void wasViewed(NodeViewedAction action, const std::string& text) const;

    // View state kept by the current data store (NodeIDViewState.cpp); the
    // caller's thread runs them, taking the recent-items history's lock.
    // Drops the browse source's cached data of this identity, if there is a
    // data store.
    void clearBrowseCache() const;
    // Stores the scroll position, then the HQ-mode flag, in this node's
    // history entry; without a data store logs an ERROR and stores nothing.
    void wasClosed(double scrollPosition, bool hqMode) const;
    // 0 without a history entry, or (with an ERROR line) without a data store.
    double getPreviousScroll() const;
    // Through the current server's data store; false without either.
    bool getWasHQMode() const;

    // Archive form: the value alone (the concrete class carries the type).
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

protected:
    explicit NodeID(const value_t& value) : value_(value) {}
    // The value from the int64 key "id" (0 when absent or mistyped).
    explicit NodeID(const JsonWrapper& json);
    NodeID(const NodeID& other) : boost::enable_shared_from_this<NodeID>(), value_(other.value_) {}
    NodeID& operator=(const NodeID&) = delete;

private:
    // Not const only so that the archive code can load it into an object
    // nobody else has seen yet.
    value_t value_;
};

std::ostream& operator<<(std::ostream& out, const NodeID& id);
// "NodeIDPtr(<text form>)", or "NodeIDPtr(<<empty>>)".
std::ostream& operator<<(std::ostream& out, const NodeIDPtr& id);

template <>
struct fmt::formatter<NodeID> : fmt::ostream_formatter {};
template <>
struct fmt::formatter<NodeIDPtr> : fmt::ostream_formatter {};
