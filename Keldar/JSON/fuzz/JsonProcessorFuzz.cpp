// JsonProcessor on a response body that arrives in chunks: the first byte
// of the input seeds how the rest is cut, so the same body is tried at
// every chunking the fuzzer finds worth keeping.
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/JSON/fuzz/JsonRecordSeeds.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <random>

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    const std::vector<std::string> bodies = jsonRecordSeeds();
    // Several values one after another, and an array of objects, as the
    // processor reads them.
    std::string all;
    for (const std::string& body : bodies) {
        all += body;
    }
    for (const char chunking : {'\0', '\x01', '\x7f'}) {
        for (const std::string& body : bodies) {
            seeds.push_back(chunking + body);
        }
        seeds.push_back(chunking + all);
        seeds.push_back(chunking + ("[" + bodies[0] + "," + bodies[1] + ", [" + bodies[2] + "]]"));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::minstd_rand cut(data[0]);
    const std::string body = VelmorFuzz::text(data + 1, size - 1);
    JsonProcessor processor;
    std::size_t objects = 0;
    processor.objectPtrArrived.connect([&](const JsonWrapperPtr& object) {
        object->toString();
        ++objects;
    });
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t length = 1 + cut() % (data[0] < 128 ? 16 : 4096);
        processor.dataArrived(body.substr(at, length));
        at += length;
    }
    processor.streamEnded();
    return 0;
}
