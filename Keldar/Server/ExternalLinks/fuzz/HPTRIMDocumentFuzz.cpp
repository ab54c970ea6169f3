// HP TRIM references: each input is read both as a record link and as the
// content of a reference file (".tr5") whose path is then parsed; the terms
// of each resulting search link are made into its query and searched in a
// small index in memory, as opening the link would.
#include "Keldar/Server/ExternalLinks/HPTRIMDocumentParser.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/pointer_cast.hpp>

namespace {

// One document with a record number, shared by every input.
Lucene::SearcherPtr trimFuzzSearcher()
{
    static const Lucene::SearcherPtr searcher = [] {
        const Lucene::DirectoryPtr directory = Lucene::newLucene<Lucene::RAMDirectory>();
        const Lucene::IndexWriterPtr writer = Lucene::newLucene<Lucene::IndexWriter>(
            directory, Lucene::newLucene<Lucene::KeywordAnalyzer>(), true, Lucene::IndexWriter::MaxFieldLengthLIMITED);
        const Lucene::DocumentPtr document = Lucene::newLucene<Lucene::Document>();
        document->add(Lucene::newLucene<Lucene::Field>(L"channelSpecificId", L"12345", Lucene::Field::STORE_YES,
                                                       Lucene::Field::INDEX_NOT_ANALYZED));
        writer->addDocument(document);
        writer->close();
        return Lucene::newLucene<Lucene::IndexSearcher>(directory, true);
    }();
    return searcher;
}

void searchTrimLink(const LinkActionPtr& action)
{
    const auto search = boost::dynamic_pointer_cast<SearchLinkAction>(action);
    if (!search) {
        return;
    }
    // Opening the link logs what the query parser or the search throws.
    try {
        if (const Lucene::QueryPtr query = SearchLinkAction::makeQuery(search->getTerms())) {
            trimFuzzSearcher()->search(query, 10);
        }
    } catch (const std::exception&) {
    }
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    // A list at the term limit, and one of 100,000 records as was handed
    // over once (over the size limit).
    std::string atLimit;
    for (std::size_t i = 0; i < HPTRIMDocumentParser::MAX_TERMS; ++i) {
        atLimit += "URI=" + std::to_string(10000 + i) + "\r\n";
    }
    std::string handedOver;
    for (int i = 0; i < 100000; ++i) {
        handedOver += "URI=" + std::to_string(100000 + i) + "\n";
    }
    return {"trim://REC%2f2024%2f17/?db=45&view",
            "TRIM://",
            "trim://a//b??c",
            "[HPTRIM]\r\nURI=12345\r\nURI=\r\nURI=67/2\nURI=x\r\r\n",
            std::string("URI=only\0nul", 12),
            "URI=(((((((((((((((((((((((((((((((((((((((((12345\nURI=a OR (b AND c)\nURI=\"12345\"~2\n",
            atLimit,
            handedOver};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = VelmorFuzz::text(data, size);
    HPTRIMDocumentParser parser;
    searchTrimLink(parser.parseLinkDocument(text));
    const boost::filesystem::path reference = VelmorFuzz::scratchFolder() / "records.TR5";
    {
        boost::filesystem::ofstream out(reference, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    searchTrimLink(parser.parseLinkDocument(reference.string()));
    return 0;
}
