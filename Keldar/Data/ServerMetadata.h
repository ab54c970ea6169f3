#pragma once
// ServerMetadata: the server's metadata object of a node (its custom
// properties), kept unchanged as JSON text; empty when the server sent none.
// Written into the node's index document so that nodes can be searched by
// their metadata values. A plain value without a lock.

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class JsonWrapper;
class MetadataProperty;
class LuceneDocReader;
class LuceneDocWriter;

class ServerMetadata {
public:
    static const std::wstring FIELD_NAME_JSON;
    // The key of the metadata object in a node's JSON.
    static const std::string SERVER_METADATA_FIELD;
    static const std::wstring SERVER_METADATA_LUCENE_PREFIX;
    static const std::wstring SERVER_METADATA_COMBINED_FIELD;

    ServerMetadata();
    // The text of the JSON's "metadata" member when it is an object.
    explicit ServerMetadata(const JsonWrapper& json);
    // The stored text of FIELD_NAME_JSON, empty without it.
    explicit ServerMetadata(const LuceneDocReader& document);
    ServerMetadata(const ServerMetadata&) = default;
    ServerMetadata& operator=(const ServerMetadata&) = default;
    virtual ~ServerMetadata();

    std::string getJson() const { return json_; }
    // A name and text value for each member of the metadata object, in key
    // order (parsed afresh on each call); none for an empty text.
    std::vector<boost::shared_ptr<MetadataProperty>> getMetadataProperties() const;

    // The text under FIELD_NAME_JSON, then for each property (in key order)
    // its lower-cased value under "metadata." and the reduced lower-cased
    // name, exact and analysed, and twice in the combined field; the two sort
    // keys only once, exact. Empty values add nothing.
    void write(LuceneDocWriter& writer) const;

    // The key with every character removed that is neither "." nor a letter
    // or digit (as the C library classifies its low eight bits).
    static std::wstring transformKey(const std::wstring& key);
    // A value as the index keeps it under "metadata.": its bytes lower-cased
    // by the C library's rules (ASCII letters only, in the "C" locale).
    static std::string indexedValue(std::string value);

    // Class version 1: the text. Defined for the text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    // Name and text value of each member of the metadata object, in key order.
    std::vector<std::pair<std::string, std::string>> properties() const;

    std::string json_;
};
