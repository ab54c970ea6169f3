/*
 * Presents pasteboard holders to Qt as drag or clipboard data in up to two formats: an encoded
 * list of node ids and a URI list of file copies. The constructor sorts the holders into an
 * internal and an external group, and the format queries and retrieveData() work from those
 * groups, so what is advertised matches what is answered. Files are asked of the holders when the
 * URI list is retrieved, not when the object is built.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemMimeData.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"

#include <QtCore/QUrl>

namespace {

const QString& uriListType()
{
    static const QString type = QStringLiteral("text/uri-list");
    return type;
}

const QString& nodeItemType()
{
    static const QString type = QString::fromLatin1(NodeItemPasteboardFormat::kMimeType);
    return type;
}

} // namespace

NodeItemMimeData::NodeItemMimeData(Holders holders) : holders_(std::move(holders))
{
    // Decided here, once, from the policies as they are now.
    for (const auto& holder : holders_) {
        // A null holder stays in holders_ but joins neither group, so retrieveData() can
        // dereference its holders untested. One holder may join both groups.
        if (!holder) {
            continue;
        }
        const NodeItemPasteboardHolder::Offer offer = holder->offer();
        if (offer.internal) {
            internal_.push_back(holder);
        }
        if (offer.external) {
            external_.push_back(holder);
        }
    }
}

NodeItemMimeData::NodeItemMimeData(const NodeItemMimeData& other)
    : holders_(other.holders_), internal_(other.internal_), external_(other.external_)
{
}

NodeItemMimeData::~NodeItemMimeData() = default;

NodeItemMimeData* NodeItemMimeData::sharedCopy() const
{
    // The copy takes over the groups without asking for offers again, so a policy changed since
    // then does not alter it. The caller owns the new object.
    return new NodeItemMimeData(*this);
}

QStringList NodeItemMimeData::formats() const
{
    QStringList types;
    if (!internal_.empty()) {
        types << nodeItemType();
    }
    if (!external_.empty()) {
        types << uriListType();
    }
    return types;
}

bool NodeItemMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant NodeItemMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == nodeItemType() && !internal_.empty()) {
        std::vector<NodeItemPasteboardFormat::Entry> entries;
        for (const auto& holder : internal_) {
            // An item without an id is skipped, so the encoded list can be shorter than the group.
            if (const NodeIDPtr id = NodeItemCore2::nodeIDPtr(*holder->nodeItem())) {
                entries.push_back({id, holder->cut()});
            }
        }
        return QByteArray::fromStdString(NodeItemPasteboardFormat::encode(entries));
    }
    if (mimeType != uriListType() || external_.empty()) {
        return {};
    }
    QList<QUrl> urls;
    for (const auto& holder : external_) {
        // A holder that yields no file is left out, and the list may end up empty though the
        // format was advertised.
        if (const TemporaryNonsecureFilePtr copy = holder->copyFile()) {
            urls << QUrl::fromLocalFile(QString::fromStdString(copy->getNonsecureFilePath().string()));
        }
    }
    // QMimeData::data() asks for bytes, while urls() asks for a list of variants. The byte form
    // ends each URL with CRLF, as text/uri-list requires, and toEncoded() turns a space in a file
    // name into %20.
    if (type.id() == QMetaType::QByteArray) {
        QByteArray list;
        for (const QUrl& url : urls) {
            list += url.toEncoded() + "\r\n";
        }
        return list;
    }
    QVariantList list;
    for (const QUrl& url : urls) {
        list << url;
    }
    return list;
}
