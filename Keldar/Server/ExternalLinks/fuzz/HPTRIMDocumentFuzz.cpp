// HP TRIM references: each input is read both as a record link and as the
// content of a reference file (".tr5") whose path is then parsed.
#include "Keldar/Server/ExternalLinks/HPTRIMDocumentParser.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/fstream.hpp>

std::vector<std::string> velmorFuzzSeeds()
{
    return {"trim://REC%2f2024%2f17/?db=45&view",
            "TRIM://",
            "trim://a//b??c",
            "[HPTRIM]\r\nURI=12345\r\nURI=\r\nURI=67/2\nURI=x\r\r\n",
            std::string("URI=only\0nul", 12)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = VelmorFuzz::text(data, size);
    HPTRIMDocumentParser parser;
    parser.parseLinkDocument(text);
    const boost::filesystem::path reference = VelmorFuzz::scratchFolder() / "records.TR5";
    {
        boost::filesystem::ofstream out(reference, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    parser.parseLinkDocument(reference.string());
    return 0;
}
