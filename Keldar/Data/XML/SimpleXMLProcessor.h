#pragma once
// SimpleXMLProcessor: one-off questions about HTML files kept through
// LocalStorage (plain or encrypted by key type), and one change to them.
// Each call reads and parses the whole file, evaluates one XPath expression
// and keeps nothing. A file that exists but cannot be opened, read in full
// or parsed gives no answer (logged); a path whose size cannot be read (a
// missing file) throws the file-system error out of every operation.
//
// Stateless: any thread may call. Two rewrites of one notebook are not
// serialised; the later rename wins. Tests of the local store may install
// a processor that takes the restyling in place of the real one.

#include "Keldar/Data/XML/XMLBytes.h"
#include "Keldar/Security/KeyType.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class SimpleXMLProcessor {
public:
    virtual ~SimpleXMLProcessor();

    // The text of the first match: an element's leading text (up to its
    // first child element) or an attribute's value; unset when there is
    // none or it is empty.
    static boost::optional<std::string> stringForQuery(const boost::filesystem::path& path,
                                                       Zyr::Crypto::KeyType keyType, const std::string& xpath);
    // That text Base64-decoded.
    static boost::optional<XMLBytes> bytesForQuery(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType,
                                                   const std::string& xpath);
    // Rewrites the notebook with the resource "notebook.css" as the head's
    // stylesheet, through a temporary file renamed over it. A page without
    // a head is left as it is; every failure after the read (stylesheet,
    // temporary file, write, rename) throws with the notebook unchanged.
    static void writeCSStoNotebookFile(Zyr::Crypto::KeyType keyType, const boost::filesystem::path& path);

    // Puts a processor in place of the real restyling (null: the real one).
    static void install(const boost::shared_ptr<SimpleXMLProcessor>& processor);

protected:
    virtual void writeCSS(Zyr::Crypto::KeyType keyType, const boost::filesystem::path& path) = 0;
};
