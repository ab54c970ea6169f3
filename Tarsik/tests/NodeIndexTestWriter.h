#pragma once
// An index writer over the given directory with the node index's analysers:
// the stored token streams of "analyzedName" and "parsedContent" indexed as
// sent, every other analysed field through the standard analyser.

#include "Tarsik/StoredStandardAnalyzer.h"

#include <lucene++/LuceneHeaders.h>

namespace VelmorTest {

inline Lucene::IndexWriterPtr newNodeIndexTestWriter(const Lucene::DirectoryPtr& directory)
{
    return Lucene::newLucene<Lucene::IndexWriter>(directory, newNodeIndexAnalyzer(), true,
                                                  Lucene::IndexWriter::MaxFieldLengthUNLIMITED);
}

} // namespace VelmorTest
