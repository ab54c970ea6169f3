#pragma once
// FileNames: the names under which a node's document is stored, opened and
// handed to other programs on this system: the node's title made safe for
// a file name, with an extension from its channel path or, failing that,
// from its content type; and the folder level named by a hash of the
// node's parent. Content types and extensions come from the shared MIME
// database (MimeDatabase.h).
//
// Titles come from the server, so every name made here is one path
// component: "/", NUL, the other control characters and ":" are mapped to
// "_", "", "." and ".." become "_", and the name is cut to 255 bytes on a
// UTF-8 character boundary (makeSafeFileName, the utility library's
// SafeFileName rule, which the bridge shares). Whoever joins a folder and
// a name from a title uses pathInsideFolder, which refuses a result that is
// not directly inside the folder.
//
// No state of its own (the character map and the MIME database are made on
// first use and only read afterwards); any thread may call any operation.

#include "Halvik/Platform/Filesystem/SafeFileName.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <map>
#include <string>

class Node;

class FileNames {
public:
    // A joined path would not lie directly inside its folder.
    class PathOutsideFolder : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };

    // The longest file name, in bytes, that the file systems here accept.
    static constexpr std::size_t maxFileNameBytes = Halvik::SafeFileName::maxFileNameBytes;

    // The character sequences that may not appear in a file name and what
    // replaces each, in byte-wise key order.
    static const std::map<std::string, std::string>& illegalCharacterMapping();

    // The extension of a channel path, without dot: what follows the last
    // "." when that dot lies more than one character after the last "/" or
    // "\" (counting a missing separator as position 0); else empty.
    static std::string extractExtensionFromChannelPath(const std::string& path);
    // "." and the channel path's extension, or, when that is empty or
    // "000", the content type's extension; empty when neither has one.
    static std::string getExtensionForNode(const boost::shared_ptr<Node>& node);
    // The title made safe (makeSafeFileName), with the node's extension
    // appended unless the title ends with it (ASCII letters compared without
    // case); cut so that the whole name keeps within maxFileNameBytes.
    static std::string getFileNameForNode(const boost::shared_ptr<Node>& node);
    // The decimal text of the channel parent's id, or of the node's own id
    // without a channel parent, hashed with the 64-bit string hash of the
    // LLVM C++ library (folders on disk carry these names), in decimal.
    static std::string getParentHashForNode(const boost::shared_ptr<Node>& node);
    // folder / [parent hash /] file name. Throws PathOutsideFolder when the
    // name would leave the folder (it cannot, once made safe).
    static boost::filesystem::path getFileNameForNode(const boost::shared_ptr<Node>& node,
                                                      const boost::filesystem::path& folder,
                                                      bool withParentFolder);

    // The preferred extension of a MIME type, without dot; empty when the
    // database knows none.
    static std::string getExtensionForContentType(const std::string& mimeType);
    // The MIME type of the file at the path, by its name (empty for a
    // folder or an unknown name); what Node::contentTypeForFilename answers.
    // An exception is logged at ERROR on "Node" and gives the empty text.
    static std::string getContentTypeForFilename(const std::string& path);

    // The name reduced to one safe path component (see the class comment).
    static std::string makeSafeFileName(const std::string& name);
    // The text cut to at most maxBytes bytes without splitting a UTF-8
    // sequence.
    static std::string truncateUtf8(const std::string& text, std::size_t maxBytes);
    // folder / name, when that is a path directly inside the folder (the
    // name one component, not "." or ".."); else throws PathOutsideFolder.
    static boost::filesystem::path pathInsideFolder(const boost::filesystem::path& folder, const std::string& name);
    // Whether the path's parent is the folder and its last component a plain
    // name (neither "." nor ".."), compared component by component.
    static bool isDirectlyInsideFolder(const boost::filesystem::path& folder, const boost::filesystem::path& path);
};
