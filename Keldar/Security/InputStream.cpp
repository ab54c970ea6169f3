#include "Keldar/Security/InputStream.h"

bool InputStream::good()
{
    return get().good();
}

bool InputStream::eof()
{
    return get().eof();
}

std::string InputStream::readToString()
{
    std::istream& in = get();
    char head[3];
    in.read(head, sizeof head);
    const bool byteOrderMark = in.gcount() == 3 && head[0] == '\xEF' && head[1] == '\xBB' && head[2] == '\xBF';
    if (!byteOrderMark) {
        in.clear();
        in.seekg(0);
    }
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}
