// Reference files opened with the program (an Objective ".obr" or HP TRIM
// ".tr5" file the desktop hands over by its path): each input is written as
// such a file, under either letter case of its extension, and the path goes
// the way an opened path goes, through the link-document manager (which
// parser takes it, and its action). A search link's terms are made into its
// query and searched in a small index in memory, as opening the link would.
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentParser.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/pointer_cast.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

// One document with a record number, shared by every input.
Lucene::SearcherPtr referenceFuzzSearcher()
{
    static const Lucene::SearcherPtr searcher = [] {
        const Lucene::DirectoryPtr directory = Lucene::newLucene<Lucene::RAMDirectory>();
        const Lucene::IndexWriterPtr writer = Lucene::newLucene<Lucene::IndexWriter>(
            directory, Lucene::newLucene<Lucene::KeywordAnalyzer>(), true, Lucene::IndexWriter::MaxFieldLengthLIMITED);
        const Lucene::DocumentPtr document = Lucene::newLucene<Lucene::Document>();
        document->add(Lucene::newLucene<Lucene::Field>(L"channelSpecificId", L"INV-2042", Lucene::Field::STORE_YES,
                                                       Lucene::Field::INDEX_NOT_ANALYZED));
        writer->addDocument(document);
        writer->close();
        return Lucene::newLucene<Lucene::IndexSearcher>(directory, true);
    }();
    return searcher;
}

void openReference(LinkDocumentManager& manager, const boost::filesystem::path& file, const std::string& bytes)
{
    {
        boost::filesystem::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string path = file.string();
    // Recognised by the name alone, whatever the file holds.
    if (!manager.isLinkDocument(path)) {
        std::fprintf(stderr, "The reference file %s is not taken as a link document\n", path.c_str());
        std::abort();
    }
    const auto search = boost::dynamic_pointer_cast<SearchLinkAction>(manager.parseLinkDocument(path));
    if (!search) {
        return;
    }
    if (search->getTerms().size() > LinkDocumentParser::MAX_TERMS) {
        std::fprintf(stderr, "%zu terms from one reference file\n", search->getTerms().size());
        std::abort();
    }
    for (const std::string& term : search->getTerms()) {
        if (term.size() > LinkDocumentParser::MAX_TERM_BYTES) {
            std::fprintf(stderr, "a term of %zu bytes from one reference file\n", term.size());
            std::abort();
        }
    }
    // Opening the link logs what the query parser or the search throws.
    try {
        if (const Lucene::QueryPtr query = SearchLinkAction::makeQuery(search->getTerms())) {
            referenceFuzzSearcher()->search(query, 10);
        }
    } catch (const std::exception&) {
    }
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    // Lists at the term limit, one term over it, terms at the length limit and
    // one over it, and a file at the size limit.
    std::string objectiveAtLimit;
    std::string trimAtLimit;
    for (std::size_t i = 0; i < LinkDocumentParser::MAX_TERMS; ++i) {
        objectiveAtLimit += "INV-" + std::to_string(2000 + i) + (i % 2 ? "\r\n" : "\n");
        trimAtLimit += "URI=" + std::to_string(10000 + i) + "\r\n";
    }
    const std::string longestTerm(LinkDocumentParser::MAX_TERM_BYTES, '7');
    std::string atSizeLimit(LinkDocumentParser::MAX_FILE_BYTES - 1, 'A');
    atSizeLimit += '\n';
    return {"INV-2042\nHR-7\n",
            "  INV-2042  \r\n\r\n\t\n\v\f HR-7",
            "[HPTRIM]\r\nURI=INV-2042\r\nURI=\r\nURI=67/2\nURI=x\r\r\n",
            std::string("INV\0-2042\nURI=a\0b\n", 19),
            "(((((((((((((((((((((((((((((((((((((((((INV-2042\nmetadata.formId:ABC\nchannelSpecificId:[a TO z]\n",
            "\xef\xbb\xbfINV-2042\n\xff\xfe\xc3\x28\n\xe2\x80\xa8HR-7\xe3\x80\x80\n",
            objectiveAtLimit,
            objectiveAtLimit + "INV-over\n",
            trimAtLimit,
            "INV-2042\n" + longestTerm + "\nURI=" + longestTerm + "\n",
            "INV-2042\n" + longestTerm + "7\n",
            atSizeLimit};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LinkDocumentManager manager;
    const std::string bytes = VelmorFuzz::text(data, size);
    for (const char* name : {"references.obr", "References.OBR", "records.tr5", "Records.TR5"}) {
        openReference(manager, VelmorFuzz::scratchFolder() / name, bytes);
    }
    return 0;
}
