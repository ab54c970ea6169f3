/*
 * Builds a fixed tree of folders and generated documents, spreads it over the models that answer
 * the device API, and keeps it changing as clients act on it. The constructor turns the tables
 * into node records, numbers them, sends them to the node, browse, size, file and upload models,
 * and at the end hooks up search, server actions, uploads and library switches. Those hooks reach
 * the Live state through weak pointers and work under its mutex; a change to the nodes is then
 * passed on with store and relist. The destructor marks the state as gone, which refuses late
 * requests.
 */
#include "TestSupport/Loopback/DemoSampleTree.h"

#include "TestSupport/Loopback/ServerActionModel.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace VelmorTest {

namespace {

// Picks how a document's bytes are made, which content type it gets, and whether its text is sent
// along as the words found in it.
enum class DemoKind { Text, Pdf, Png, Message };

// The path runs from the channel down without a leading slash. Its last part becomes the node's
// name, and what precedes it, if anything, must be the path of an earlier entry.
struct DemoSampleFolder {
    std::int64_t id;
    const char* path;
};

// The ids must differ from each other and from the folders' ids, and stay below Live::nextId
// (7200), where ids for new folders and copies start. The folder part of path must be in the
// folder table, or the constructor's lookup throws.
struct DemoSampleDocument {
    std::int64_t id;
    const char* path;
    DemoKind kind;
    // The words of the document: a text's whole content, a PDF's lines, a
    // message's body, a picture's caption.
    const char* text;
    // Last changed, UTC.
    int year, month, day, hour, minute;
};

// Parents before children; the channel's top-level order is this order.
const std::vector<DemoSampleFolder>& demoSampleFolders()
{
    // Built on the first call, so the table is complete whenever it is first used. The constructor
    // resolves each parent with a map lookup that throws, so moving a child above its parent ends
    // the construction.
    static const std::vector<DemoSampleFolder> folders{
        {7001, "Contracts"},      {7002, "Contracts/2025"},    {7003, "Contracts/2026"},
        {7004, "Reports"},        {7005, "Reports/Quarterly"}, {7006, "Reports/Annual"},
        {7007, "Handbook"},       {7008, "Handbook/Onboarding"}, {7009, "Projects"},
        {7010, "Projects/Phoenix"}, {7011, "Projects/Harbour"}, {7012, "Correspondence"},
    };
    return folders;
}

const std::vector<DemoSampleDocument>& demoSampleDocuments()
{
    // The order here becomes the order within a folder, whatever the ids: 7130 comes right after
    // 7106 in Contracts. Ids 7105, 7114 and 7118 also pick a drawing in demoPicture; any other
    // picture gets the default one.
    static const std::vector<DemoSampleDocument> documents{
        {7101, "Contracts/2025/Supplier agreement.txt", DemoKind::Text,
         "The supplier delivers the goods within thirty days of the order.\n", 2025, 3, 14, 10, 5},
        {7102, "Contracts/2025/Cleaning services.pdf", DemoKind::Pdf,
         "Cleaning services agreement\nThe offices are cleaned every weekday evening.\nWindows are cleaned "
         "once a month.",
         2025, 6, 2, 8, 40},
        {7103, "Contracts/2026/Office lease.pdf", DemoKind::Pdf,
         "Office lease\nThe tenant rents the second floor for five years.\nRent is due on the first day of "
         "each month.",
         2026, 1, 12, 15, 20},
        {7104, "Contracts/2026/Software licence.txt", DemoKind::Text,
         "The licence covers fifty named users and renews every January.\n", 2026, 1, 20, 9, 0},
        {7105, "Contracts/2026/Signature page.png", DemoKind::Png, "Signature page of the office lease", 2026, 1, 12,
         15, 25},
        {7106, "Contracts/Contract template.txt", DemoKind::Text,
         "Parties, term, price, delivery, liability, termination, signatures.\n", 2024, 11, 4, 11, 30},
        {7130, "Contracts/Service levels.txt", DemoKind::Text, "Support answers within one working day.\n", 2025, 9,
         1, 13, 45},
        {7107, "Reports/Quarterly/Q1 report.txt", DemoKind::Text,
         "First quarter: revenue grew by three per cent; two new customers signed.\n", 2026, 4, 8, 16, 10},
        {7108, "Reports/Quarterly/Q2 report.pdf", DemoKind::Pdf,
         "Second quarter report\nRevenue grew by four per cent.\nThe Harbour project started in May.", 2026, 7,
         9, 10, 0},
        {7109, "Reports/Quarterly/Q3 report.txt", DemoKind::Text,
         "Third quarter: revenue was flat; costs fell by two per cent.\n", 2026, 10, 7, 14, 30},
        {7110, "Reports/Quarterly/Q4 report.pdf", DemoKind::Pdf,
         "Fourth quarter report\nDraft: figures follow after the year closes.", 2026, 12, 21, 9, 15},
        {7111, "Reports/Annual/Annual report 2025.pdf", DemoKind::Pdf,
         "Annual report 2025\nRevenue grew by eleven per cent over the year.\nStaff grew from 40 to 46.", 2026, 2,
         27, 12, 0},
        {7112, "Reports/Quarterly summary.txt", DemoKind::Text, "Revenue grew by four per cent over the quarter.\n",
         2026, 7, 10, 8, 5},
        {7113, "Reports/Site visit.txt", DemoKind::Text, "The warehouse was inspected on Monday; no findings.\n", 2026,
         5, 18, 17, 0},
        {7114, "Reports/Sales chart.png", DemoKind::Png, "Sales by quarter", 2026, 10, 7, 14, 35},
        {7115, "Handbook/Welcome.txt", DemoKind::Text,
         "Welcome to VelmorDocs. Documents of this folder are kept on the device.\n", 2025, 1, 6, 9, 0},
        {7116, "Handbook/Travel policy.txt", DemoKind::Text, "Book travel at least two weeks ahead.\n", 2025, 2, 3, 10,
         15},
        {7117, "Handbook/Code of conduct.pdf", DemoKind::Pdf,
         "Code of conduct\nTreat colleagues and customers with respect.\nReport concerns to your manager.", 2025,
         1, 6, 9, 30},
        {7118, "Handbook/Office map.png", DemoKind::Png, "Map of the second floor", 2026, 1, 15, 11, 0},
        {7119, "Handbook/Onboarding/First week.txt", DemoKind::Text,
         "Monday: meet the team. Tuesday: accounts and laptop. Friday: lunch with your mentor.\n", 2025, 8, 25, 8,
         0},
        {7120, "Handbook/Onboarding/IT setup.txt", DemoKind::Text,
         "Sign in with your company account and install the document client.\n", 2025, 8, 25, 8, 20},
        {7121, "Projects/Phoenix/Project plan.txt", DemoKind::Text,
         "Phoenix: new customer portal. Design in March, build until June, launch in July.\n", 2026, 2, 16, 10,
         0},
        {7122, "Projects/Phoenix/Kick-off meeting.eml", DemoKind::Message,
         "Hello all,\n\nthe Phoenix kick-off is on Monday at ten in room 2.\n\nBest regards,\nAnna\n", 2026, 2,
         18, 16, 45},
        {7123, "Projects/Phoenix/Budget.pdf", DemoKind::Pdf,
         "Phoenix budget\nDesign: 40,000\nBuild: 120,000\nLaunch: 15,000", 2026, 2, 20, 11, 30},
        {7124, "Projects/Phoenix/Architecture sketch.png", DemoKind::Png, "Portal architecture sketch", 2026, 3, 2, 14,
         0},
        {7125, "Projects/Harbour/Status update.eml", DemoKind::Message,
         "Hi,\n\nthe Harbour warehouse move is on schedule; the racks arrive next week.\n\nTom\n", 2026, 11, 30,
         9, 10},
        {7126, "Projects/Harbour/Risks.txt", DemoKind::Text,
         "Delivery of the racks may slip; the lease of the old site ends in January.\n", 2026, 11, 2, 13, 0},
        {7127, "Correspondence/Letter to the landlord.eml", DemoKind::Message,
         "Dear Mr Grant,\n\nplease find the signed lease attached.\n\nKind regards,\nOffice management\n", 2026,
         1, 13, 9, 0},
        {7128, "Correspondence/Supplier reply.eml", DemoKind::Message,
         "Hello,\n\nwe confirm delivery within thirty days of each order.\n\nRegards,\nSupplier sales\n", 2025, 3,
         20, 15, 30},
        {7129, "Correspondence/Meeting notes.txt", DemoKind::Text,
         "Notes of the December meeting: budget approved, office party on the 18th.\n", 2026, 12, 10, 17, 15},
    };
    return documents;
}

// The libraries' members, in library order.
// The Handbook's Onboarding folder is a member with its documents.
const std::vector<std::int64_t> kDemoHandbookMembers{7115, 7116, 7117, 7118, 7008};
// The documents are named one by one rather than by folder, so a document added to
// Projects/Harbour later stays outside this library, while one added to Onboarding joins the
// Handbook through its folder.
const std::vector<std::int64_t> kDemoTeamProjectsMembers{7121, 7122, 7123, 7124, 7125, 7126};

std::string demoLastName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string demoParentPath(const std::string& path)
{
    // "Reports/Annual/x.pdf" gives "Reports/Annual". A name without a slash gives the empty text,
    // which the constructor maps to the channel.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::int64_t demoMillisecondsUtc(int year, int month, int day, int hour, int minute)
{
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, where
    // mktime would shift them by the machine's zone. 2026-03-02 09:30 gives 1772443800000.
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&time)) * 1000;
}

std::string demoLower(std::string text)
{
    // tolower needs the value of an unsigned char or EOF; a negative plain char would be undefined
    // behaviour. Working byte by byte, it leaves multi-byte UTF-8 letters as they are in the "C"
    // locale, in names and search terms alike.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> demoLines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t begin = 0;
    // The <= makes an empty text give one empty line and a final newline give an empty last line:
    // "a\n" gives "a" and "". With no newline left, end becomes the size and the next begin passes
    // it, which ends the loop.
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        result.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return result;
}

// A one-page PDF (PDF 1.4, Helvetica) with the first line as its heading.
std::string demoPdf(const std::string& text)
{
    // Parentheses and backslashes have a meaning inside a PDF string, so a bare one in the text
    // could end or distort it.
    const auto escaped = [](const std::string& line) {
        std::string out;
        for (const char c : line) {
            if (c == '(' || c == ')' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        return out;
    };
    // Td moves relative to the start of the current line, so the first move sets the heading 72
    // points from the left and 770 from the bottom of the 842-point page, and later ones just step
    // down.
    std::string content = "BT\n/F1 20 Tf\n72 770 Td\n";
    const std::vector<std::string> textLines = demoLines(text);
    for (std::size_t i = 0; i < textLines.size(); ++i) {
        // Line two changes to the 12-point font and drops 34 points to y = 736; each later line
        // drops 18 more, to 718, then 700. Nothing wraps or starts a new page, so the texts have
        // to be short.
        if (i == 1) {
            content += "/F1 12 Tf\n0 -34 Td\n";
        } else if (i > 1) {
            content += "0 -18 Td\n";
        }
        content += "(" + escaped(textLines[i]) + ") Tj\n";
    }
    content += "ET\n";
    // Object numbers are the positions here plus one, and the references inside (2 0 R, 5 0 R)
    // rely on this order. Length counts the bytes between the line break after stream and the word
    // endstream, which is content with its own closing line break.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Six entries for five objects: entry 0 is the head of the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, n, a space
        // and the line break. Readers find an entry by multiplying, so a dropped space would shift
        // the ones after it.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct DemoRgb {
    unsigned char r, g, b;
};

void demoAppendBigEndian(std::string& out, std::uint32_t value)
{
    // Most significant byte first, as PNG wants: 320 (0x140) becomes 00 00 01 40.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

void demoAppendChunk(std::string& png, const char* type, const std::string& data)
{
    // A chunk is length, type, data, checksum. The length counts the data alone, while the
    // checksum covers type and data, which is why those two are joined first. type must have four
    // characters.
    demoAppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    demoAppendBigEndian(png, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// An RGB PNG of the picture's size, each pixel from the painter.
std::string demoPng(int width, int height, const std::function<DemoRgb(int x, int y)>& paint)
{
    // Each row takes one filter byte and three bytes per pixel, so a 320 by 200 picture fills 200
    // * 961 = 192200 bytes before compression.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < width; ++x) {
            const DemoRgb pixel = paint(x, y);
            raw += static_cast<char>(pixel.r);
            raw += static_cast<char>(pixel.g);
            raw += static_cast<char>(pixel.b);
        }
    }
    // compressBound gives the worst-case size for the buffer. compress2 then sets packedSize to
    // the bytes really written, and the resize cuts off the rest, which would otherwise land in
    // the chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION)
        != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    packed.resize(packedSize);
    std::string header;
    demoAppendBigEndian(header, static_cast<std::uint32_t>(width));
    demoAppendBigEndian(header, static_cast<std::uint32_t>(height));
    // The length 5 is needed because the literal holds zero bytes; read as a plain C string it
    // would end after two characters.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    demoAppendChunk(png, "IHDR", header);
    demoAppendChunk(png, "IDAT", packed);
    demoAppendChunk(png, "IEND", "");
    return png;
}

// Each picture drawn after what its name says, so a thumbnail tells them apart.
std::string demoPicture(std::int64_t id)
{
    constexpr DemoRgb paper{250, 250, 246};
    constexpr DemoRgb ink{40, 52, 90};
    switch (id) {
    case 7114: // bars of a sales chart
        return demoPng(320, 200, [](int x, int y) {
            static const int heights[] = {70, 110, 95, 150};
            // Slots of 70 pixels start at x = 30, each with 45 of bar and 25 of gap. x = 100 is
            // the left edge of bar 1, painted from y = 179 up to y = 71. From x = 310 on, bar is
            // 4, so bar < 4 must be tested before heights[bar] is read.
            const int bar = (x - 30) / 70;
            if (y == 180 || x == 20) {
                return DemoRgb{60, 60, 60};
            }
            if (x >= 30 && bar < 4 && (x - 30) % 70 < 45 && y < 180 && y > 180 - heights[bar]) {
                return bar == 3 ? DemoRgb{214, 96, 56} : DemoRgb{66, 120, 190};
            }
            return paper;
        });
    case 7118: // rooms of a floor plan
        return demoPng(320, 220, [](int x, int y) {
            // The outer wall is six pixels thick: with a width of 320 and a height of 220, x > 313
            // and y > 213 leave six on the far sides. The room colours below are chosen by x and y
            // alone, so walls must be tested first.
            const bool wall = x < 6 || x > 313 || y < 6 || y > 213 || (x > 118 && x < 124 && y < 150)
                              || (y > 98 && y < 104 && x > 124) || (x > 218 && x < 224 && y > 104);
            if (wall) {
                return ink;
            }
            if (x > 124 && y < 98) {
                return DemoRgb{214, 232, 214}; // meeting room
            }
            return y > 104 && x > 224 ? DemoRgb{240, 222, 196} : DemoRgb{246, 246, 240};
        });
    case 7105: // a signature line with a stroke above it
        return demoPng(320, 160, [](int x, int y) {
            // A zigzag with a period of 40 pixels, between y = 90 and y = 108: x = 80 gives 90, x
            // = 90 gives 99 and x = 100 gives 108, then it falls again.
            const int stroke = 90 + static_cast<int>(18 * ((x % 40) < 20 ? (x % 20) / 20.0 : 1 - (x % 20) / 20.0));
            if (y == 120 && x > 30 && x < 290) {
                return DemoRgb{90, 90, 90};
            }
            if (x > 50 && x < 250 && std::abs(y - stroke) < 2) {
                return ink;
            }
            return DemoRgb{255, 255, 255};
        });
    default: // boxes joined by lines
        return demoPng(320, 200, [](int x, int y) {
            // Four boxes, two across and two down. The edges are tested first, then the fill, then
            // the lines, which join the boxes at their middles: y = 45 across the upper pair, x =
            // 70 down the left one.
            const bool box
                = ((x > 20 && x < 120) || (x > 200 && x < 300)) && ((y > 20 && y < 70) || (y > 130 && y < 180));
            const bool edge = box && (x == 21 || x == 119 || x == 201 || x == 299 || y == 21 || y == 69 || y == 131
                                      || y == 179);
            if (edge) {
                return ink;
            }
            if (box) {
                return DemoRgb{226, 234, 248};
            }
            if ((y == 45 || y == 155) && x >= 120 && x <= 200) {
                return DemoRgb{120, 120, 120};
            }
            if ((x == 70 || x == 250) && y >= 70 && y <= 130) {
                return DemoRgb{120, 120, 120};
            }
            return paper;
        });
    }
}

std::string demoMessage(const std::string& subject, const std::string& body, std::int64_t sentMs)
{
    // The record keeps milliseconds while time_t counts seconds. gmtime_r keeps the header in UTC,
    // to fit the fixed +0000: "Status update.eml" gets Mon, 30 Nov 2026 09:10:00 +0000.
    const std::time_t sent = static_cast<std::time_t>(sentMs / 1000);
    std::tm utc{};
    gmtime_r(&sent, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    // The double line break after the last header ends the header block; what follows is the body.
    return "From: Velmor Demo Office <office@demo.invalid>\r\n"
           "To: Demo User <demo@demo.invalid>\r\n"
           "Subject: "
           + subject + "\r\nDate: " + date
           + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\n"
           + body;
}

std::string demoWithoutExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

const char* demoContentTypeOf(DemoKind kind)
{
    switch (kind) {
    case DemoKind::Text:
        return "text/plain";
    case DemoKind::Pdf:
        return "application/pdf";
    case DemoKind::Png:
        return "image/png";
    case DemoKind::Message:
        return "message/rfc822";
    }
    return "application/octet-stream";
}

// The type a server gives an uploaded document, by its name's extension.
std::string demoContentTypeOfName(const std::string& name)
{
    static const std::map<std::string, std::string> types{
        {"txt", "text/plain"}, {"pdf", "application/pdf"}, {"png", "image/png"}, {"eml", "message/rfc822"},
        {"jpg", "image/jpeg"}, {"csv", "text/csv"},        {"html", "text/html"},
    };
    // The part after the last dot is compared in lower case, so "Scan.PDF" is application/pdf. A
    // name without a dot, or with an unlisted extension, becomes application/octet-stream.
    const std::size_t dot = name.rfind('.');
    const auto found = dot == std::string::npos ? types.end() : types.find(demoLower(name.substr(dot + 1)));
    return found == types.end() ? "application/octet-stream" : found->second;
}

// Every server-wide flag this account is given; the channel's own policy
// grants the same.
const char* const kDemoAllowedActions[] = {
    "allowServerBrowse",     "allowAdvancedLibManagement", "allowTwoWaySync",          "allowRenameAction",
    "allowCreateFolderAction", "allowDeleteAction",        "allowMoveAction",          "allowCopyAction",
    "allowOpenIn",           "allowEmail",                 "allowPrint",               "allowLinks",
    "allowLinksWithoutLogin", "allowLinksWithoutTimeout",  "allowLinksWithoutLimit",   "allowURLDocumentExchange",
    "allowFileDownloads",
};

std::string demoPolicy()
{
    nlohmann::json policy = nlohmann::json::parse(SecurityPolicyModel::defaultPolicyJson());
    nlohmann::json channelPolicy = nlohmann::json::object();
    for (const char* flag : kDemoAllowedActions) {
        policy[flag] = true;
        channelPolicy[flag] = true;
    }
    policy["global"] = true;
    channelPolicy["global"] = false;
    policy["extendedConfiguration"] = {
        {"roles", {"Users"}},
        {"serverEmailSupported", true},
        {"channelConfigs",
         {{"velmor-demo",
           {{"id", DemoSampleTree::ChannelId},
            {"nsthread", DemoSampleTree::ChannelNsthread},
            {"name", DemoSampleTree::ChannelName},
            {"tenant", "demo"},
            {"type", "STANDARD"},
            {"securityPolicy", channelPolicy}}}}}};
    return policy.dump();
}

} // namespace

// The server's live tree: the node records the device API serves, changed
// by the server actions. Its handlers run on the server's I/O thread; every
// change happens under the mutex, which also keeps the tree's models alive
// while an action uses them (the tree's destructor takes it first).
struct DemoSampleTree::Live {
    using Record = SyncListModel::ServerNode;

    // Takes a reference to a tree still under construction: the tree creates its Live in the
    // initializer list, so nothing here may use the tree yet.
    Live(DemoSampleTree& tree) : tree(tree) {}

    DemoSampleTree& tree;
    std::mutex mutex;
    // Set by the tree's destructor under the mutex. A hook can still hold this state after that,
    // when the reference to the tree is dangling, so each hook checks gone before it uses tree.
    bool gone = false;
    // Holds the nodes below the channel. The channel itself has an id and a child list but no
    // record, so code that climbs to a parent must test for ChannelId before records.at.
    std::map<std::int64_t, Record> records;
    // Every folder's children, the channel's (under its id) included.
    std::map<std::int64_t, std::vector<std::int64_t>> children;
    std::map<std::int64_t, std::string> contents;
    // A document's name and words, in lower case, for the search.
    std::map<std::int64_t, std::string> words;
    // New folders and copies count up from here, above the sample ids 7001 to 7130.
    std::int64_t nextId = 7200;
    // The last nested-set number given out. It starts at 1 because the channel itself takes 1 as
    // its left number, so the first folder gets 2.
    std::int64_t nestedSetCounter = 1;
    // The libraries' server records and the device's view of them, by id.
    std::map<std::int64_t, nlohmann::json> libraryRecords;
    std::map<std::int64_t, nlohmann::json> deviceRecords;

    std::string pathOf(std::int64_t id) const
    {
        // Climbs from the node to the channel, putting each name in front: 7119 gives "First
        // week.txt", then "Onboarding/First week.txt", then "Handbook/Onboarding/First week.txt".
        // The chain must end at the channel; a missing ancestor makes records.at throw, and the
        // channel's own id gives the empty path.
        std::string path;
        for (std::int64_t at = id; at != ChannelId; at = *records.at(at).channelParent) {
            path = records.at(at).name + (path.empty() ? "" : "/" + path);
        }
        return path;
    }

    std::vector<std::int64_t> subtree(std::int64_t id) const
    {
        // Breadth first, with ids as both result and work list. The loop goes by index because the
        // insert may reallocate the vector. In the sample tree 7007 gives 7007, 7008, 7115 to
        // 7118, then 7119 and 7120. An unknown id gives just itself.
        std::vector<std::int64_t> ids{id};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto found = children.find(ids[i]);
            if (found != children.end()) {
                ids.insert(ids.end(), found->second.begin(), found->second.end());
            }
        }
        return ids;
    }

    std::int64_t subtreeBytes(std::int64_t id) const
    {
        std::int64_t bytes = 0;
        for (const std::int64_t node : subtree(id)) {
            // The count test is there for the channel, which is in its own subtree but has no
            // record.
            if (records.count(node) && records.at(node).file) {
                bytes += records.at(node).size;
            }
        }
        return bytes;
    }

    bool nameTaken(std::int64_t parent, const std::string& name, std::int64_t except) const
    {
        // An exact, case-sensitive comparison among the direct children. except lets a node keep
        // its own name in a rename or a move; callers pass 0 when nothing is excepted.
        const auto found = children.find(parent);
        if (found == children.end()) {
            return false;
        }
        return std::any_of(found->second.begin(), found->second.end(), [&](std::int64_t child) {
            return child != except && records.at(child).name == name;
        });
    }

    bool knownToDevice(std::int64_t id) const
    {
        const std::vector<SyncAckModel::Change> journal = tree.acks.journal(tree.device);
        return std::any_of(journal.begin(), journal.end(),
                           [id](const SyncAckModel::Change& change) { return change.node == id; });
    }

    // Sends the record to the server's models: a change the device is told
    // of (by default when it holds the node or its folder), else only the
    // server's record.
    void store(std::int64_t id, std::optional<bool> tellDevice = std::nullopt)
    {
        Record& record = records.at(id);
        // Worked out from the records at each store, so after a rename or move the whole subtree
        // has to be stored again, or its paths keep the old name.
        record.channelPath = ChannelName + "/" + pathOf(id);
        if (record.file) {
            // The newline keeps name and text apart, so a search term cannot match across the two
            // unless it has a line break itself.
            words[id] = demoLower(record.name + "\n" + record.parsedText.value_or(""));
        } else {
            record.numberOfChildren = static_cast<std::int64_t>(children[id].size());
        }
        // A node new in a folder the device holds is the device's too.
        const bool held = knownToDevice(id) || (record.channelParent && knownToDevice(*record.channelParent));
        // An explicit tellDevice wins. Without one the journal decides, so a new document in a
        // folder the device holds goes to it, while one in an unsynced folder reaches the server's
        // tree alone.
        if (tellDevice.value_or(held)) {
            tree.nodes.putNode(record);
        } else {
            tree.nodes.putUnlistedNode(record);
        }
    }

    // Every listing again from the records as served.
    void relist()
    {
        // Taken after the store calls: served.at throws for a child that is in children but was
        // not yet handed to the node model. Callers therefore store new nodes first.
        const std::map<std::int64_t, Record> served = tree.nodes.tree();
        const auto listing = [&](std::int64_t parent) {
            std::vector<std::int64_t> ids = children[parent];
            // Folders first, documents after, each group in its stored order. ids is a copy, so
            // children keeps its own order.
            std::stable_partition(ids.begin(), ids.end(), [&](std::int64_t id) { return !records.at(id).file; });
            std::vector<std::string> entries;
            for (const std::int64_t id : ids) {
                entries.push_back(SyncListModel::nodeObject(served.at(id)));
            }
            return entries;
        };
        for (const auto& [id, record] : records) {
            // setListing raises the version each time, so each folder gets a new ETag here even
            // when its nodes are unchanged.
            if (!record.file) {
                tree.browse.setListing("ChannelNode/" + std::to_string(id), listing(id));
            }
        }
        tree.browse.setListing("ChannelNode/" + std::to_string(ChannelId), listing(ChannelId));
        for (const auto& [library, members] : tree.members_) {
            std::vector<std::string> entries;
            for (const std::int64_t id : members) {
                // members_ is not edited when a node is deleted, so members that are no longer
                // served are left out here.
                if (served.count(id)) {
                    entries.push_back(SyncListModel::nodeObject(served.at(id)));
                }
            }
            tree.browse.setListing("Library/" + std::to_string(library), std::move(entries));
        }
    }

    // Every node a library puts on the device: its members, folders with
    // what they hold.
    std::vector<std::int64_t> libraryNodes(std::int64_t library) const
    {
        std::vector<std::int64_t> ids;
        const auto members = tree.members_.find(library);
        if (members == tree.members_.end()) {
            return ids;
        }
        // The Handbook's list gives 7115 to 7118, then 7008 with 7119 and 7120 below it. Deleted
        // members are skipped, since subtree would return even an unknown id.
        for (const std::int64_t member : members->second) {
            if (records.count(member)) {
                const std::vector<std::int64_t> below = subtree(member);
                ids.insert(ids.end(), below.begin(), below.end());
            }
        }
        return ids;
    }

    // The library records, their browse nodes, the device libraries and the
    // full-acknowledgement set, from the synced set.
    void publishLibraries()
    {
        // The synced set of the libraries model is the one source for the flags and lists that
        // follow, so it must be set before this is called.
        const std::vector<std::int64_t> synced = tree.libraries.synced();
        const auto onDevice
            = [&](std::int64_t id) { return std::find(synced.begin(), synced.end(), id) != synced.end(); };
        std::vector<std::string> all, device, server, devices;
        std::vector<std::int64_t> held;
        for (auto& [id, record] : libraryRecords) {
            record["onThisDevice"] = onDevice(id);
            deviceRecords[id]["onDevice"] = onDevice(id);
            tree.libraries.setLibrary(record.dump());
            const std::string node
                = nlohmann::json{{"id", id}, {"name", record["name"]}, {"library", record}}.dump();
            all.push_back(node);
            (onDevice(id) ? device : server).push_back(node);
            devices.push_back(deviceRecords[id].dump());
            if (onDevice(id)) {
                const std::vector<std::int64_t> nodes = libraryNodes(id);
                held.insert(held.end(), nodes.begin(), nodes.end());
            }
        }
        tree.browse.setListing("LibrariesAll", all);
        tree.browse.setListing("LibrariesDevice", device);
        tree.browse.setListing("LibrariesServer", server);
        tree.deviceLibraries.setLibraries(devices);
        tree.acks.setSyncedNodes(tree.device, held);
    }

    // The library joins or leaves the device: its nodes are journaled for
    // the device to fetch or remove; the server keeps them.
    bool setLibraryOnDevice(std::int64_t library, bool onDevice)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (gone || !libraryRecords.count(library)) {
            return false;
        }
        std::vector<std::int64_t> synced = tree.libraries.synced();
        const auto at = std::find(synced.begin(), synced.end(), library);
        // Acts only on a real change, so ticking a library twice neither lists it twice nor
        // journals its nodes again. The libraries are republished in either case.
        if ((at != synced.end()) != onDevice) {
            if (onDevice) {
                synced.push_back(library);
            } else {
                synced.erase(at);
            }
            // Before publishLibraries, which reads the synced set back.
            tree.libraries.setSynced(synced);
            for (const std::int64_t id : libraryNodes(library)) {
                if (onDevice) {
                    tree.nodes.offerNode(id);
                } else {
                    tree.nodes.withdrawNode(id);
                }
            }
        }
        publishLibraries();
        return true;
    }

    std::vector<std::string> search(const std::string& term)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> found;
        const std::string wanted = demoLower(term);
        // The empty text is found in every string, so an empty term would return the whole tree;
        // it gives no hits instead.
        if (wanted.empty() || gone) {
            return found;
        }
        const std::map<std::int64_t, Record> served = tree.nodes.tree();
        // Both sides are in lower case, so "LEASE" finds "Office lease.pdf". Hits come in id
        // order, because words is sorted by id. Folders have no entry in words and are never
        // found.
        for (const auto& [id, text] : words) {
            if (records.count(id) && text.find(wanted) != std::string::npos) {
                found.push_back(SyncListModel::nodeObject(served.at(id)));
            }
        }
        return found;
    }

    std::int64_t copy(std::int64_t source, std::int64_t parent, const std::string& name)
    {
        // Copies the node and everything below it, a folder's id being taken before its
        // children's. If 7007 were the first thing copied, it would become 7200, 7008 become 7201,
        // 7119 and 7120 become 7202 and 7203, and 7115 become 7204.
        Record record = records.at(source);
        record.id = nextId++;
        record.name = name;
        record.channelParent = parent;
        record.nsleft = ++nestedSetCounter;
        record.nsright = ++nestedSetCounter;
        record.nodeOrder = static_cast<std::int64_t>(children[parent].size());
        records[record.id] = record;
        children[parent].push_back(record.id);
        if (record.file) {
            // The bytes go to the download and the upload model at once, so all destination checks
            // must be done before this is called; perform's rollback does not reach them.
            contents[record.id] = contents.at(source);
            tree.files.setDocument(record.id, contents.at(source));
            tree.uploads.addDocument(record.id, parent, name, contents.at(source));
        }
        for (const std::int64_t child : std::vector<std::int64_t>(children[source])) {
            copy(child, record.id, records.at(child).name);
        }
        return record.id;
    }

    // An accepted upload: a new version of a document, or a new document in
    // a folder of the tree.
    void uploaded(const UploadModel::Document& document)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (gone || document.versions.empty()) {
            return;
        }
        const std::string& bytes = document.versions.back().bytes;
        if (!records.count(document.id)) {
            if (document.parent != ChannelId
                && (!records.count(document.parent) || records.at(document.parent).file)) {
                return;
            }
            Record record;
            record.id = document.id;
            record.name = document.name;
            record.contentType = demoContentTypeOfName(document.name);
            record.channelId = ChannelId;
            record.channelName = ChannelName;
            record.channelParent = document.parent;
            record.nsthread = ChannelNsthread;
            record.nsleft = ++nestedSetCounter;
            record.nsright = ++nestedSetCounter;
            record.writable = true;
            record.canEmail = true;
            record.canOpenIn = true;
            record.canPrint = true;
            record.nodeOrder = static_cast<std::int64_t>(children[document.parent].size());
            records[record.id] = record;
            children[document.parent].push_back(record.id);
        }
        Record& record = records.at(document.id);
        record.size = static_cast<std::int64_t>(bytes.size());
        record.latestFileHash = FileDownloadModel::sha1Hex(bytes);
        record.binaryLastModifiedTime = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
        // rfind with position 0 matches a prefix alone. The bytes of a text document double as its
        // words, which store() then makes searchable.
        if (record.contentType.rfind("text/", 0) == 0) {
            record.parsedText = bytes;
        }
        contents[record.id] = bytes;
        tree.files.setDocument(record.id, bytes);
        store(record.id);
        // The folder's child count is worked out in store(), so the folder is stored too. The
        // channel has no record to store.
        if (*record.channelParent != ChannelId) {
            store(*record.channelParent);
        }
        relist();
    }

    // A refused action is still an HTTP 200; perform puts code and message in the result, with
    // success set to false.
    struct Refusal {
        std::string code;
        std::string message;
    };

    // Applies one action; a refusal changes nothing.
    std::optional<Refusal> apply(const nlohmann::json& action, nlohmann::json& changes,
                                 std::vector<std::int64_t>& written)
    {
        const std::string type = action.value("actionType", "");
        std::vector<std::int64_t> ids;
        std::string handleType = "com.velmor.zyr.model.ChannelNode";
        for (const nlohmann::json& entity : action.value("entities", nlohmann::json::array())) {
            const std::int64_t id = entity.value("id", std::int64_t{0});
            // The channel may be named as the place for a new folder and in no other action, since
            // it has no record to rename, move or delete.
            const bool channel = id == ChannelId && type == "createFolder";
            if (!records.count(id) && !channel) {
                return Refusal{"NotFound", "No node " + std::to_string(id)};
            }
            ids.push_back(id);
            handleType = entity.value("type", handleType);
        }
        if (ids.empty()) {
            return Refusal{"InvalidInput", "No entities"};
        }
        const auto changed = [&](const char* kind, std::int64_t id) {
            changes.push_back({{"entityChangeType", kind}, {"handle", {{"id", id}, {"type", handleType}}}});
        };
        const std::string newName = action.value("newName", "");
        // 0 means that no newParent was given. One that is given is checked here whatever the
        // action type, so even a rename that carries an unknown folder is refused.
        std::int64_t newParent = 0;
        if (action.contains("newParent") && action["newParent"].is_object()) {
            newParent = action["newParent"].value("id", std::int64_t{0});
            if (newParent != ChannelId && (!records.count(newParent) || records.at(newParent).file)) {
                return Refusal{"NotFound", "No folder " + std::to_string(newParent)};
            }
        }
        if (type == "createFolder") {
            if (newName.empty()) {
                return Refusal{"InvalidInput", "No name"};
            }
            if (ids[0] != ChannelId && records.at(ids[0]).file) {
                return Refusal{"InvalidInput", "Not a folder"};
            }
            if (nameTaken(ids[0], newName, 0)) {
                return Refusal{"AlreadyExists", newName + " exists"};
            }
            Record folder;
            folder.id = nextId++;
            folder.name = newName;
            folder.file = false;
            folder.channelId = ChannelId;
            folder.channelName = ChannelName;
            folder.channelParent = ids[0];
            folder.nsthread = ChannelNsthread;
            folder.nsleft = ++nestedSetCounter;
            folder.nsright = ++nestedSetCounter;
            folder.writable = true;
            folder.nodeOrder = static_cast<std::int64_t>(children[ids[0]].size());
            folder.binaryLastModifiedTime = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
            records[folder.id] = folder;
            children[ids[0]].push_back(folder.id);
            children[folder.id];
            written.push_back(folder.id);
            changed("add", folder.id);
            // The channel gets a childrenchanged entry but no place in written, whose ids go to
            // store() and need a record.
            if (ids[0] != ChannelId) {
                written.push_back(ids[0]);
            }
            changed("childrenchanged", ids[0]);
        } else if (type == "rename") {
            if (newName.empty()) {
                return Refusal{"InvalidInput", "No name"};
            }
            Record& record = records.at(ids[0]);
            if (nameTaken(*record.channelParent, newName, ids[0])) {
                return Refusal{"AlreadyExists", newName + " exists"};
            }
            record.name = newName;
            // Each node below carries the folder's name in its channelPath, so all of them are
            // written again, while the change list names just the renamed one.
            const std::vector<std::int64_t> moved = subtree(ids[0]);
            written.insert(written.end(), moved.begin(), moved.end());
            changed("update", ids[0]);
        } else if (type == "delete") {
            for (const std::int64_t id : ids) {
                if (!records.count(id)) {
                    continue; // went with an ancestor deleted before it
                }
                const std::int64_t parent = *records.at(id).channelParent;
                auto& siblings = children[parent];
                siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
                // subtree returns its own vector, so erasing from children inside the loop does
                // not disturb it.
                for (const std::int64_t removed : subtree(id)) {
                    records.erase(removed);
                    children.erase(removed);
                    contents.erase(removed);
                    words.erase(removed);
                    // Reaches the node model at once and is not rolled back by perform; that works
                    // because a delete has no refusal after this point.
                    tree.nodes.deleteNode(removed);
                }
                changed("delete", id);
                if (parent != ChannelId) {
                    // The parent may itself be deleted by a later entity; perform skips written
                    // ids without a record.
                    written.push_back(parent);
                }
                changed("childrenchanged", parent);
            }
        } else if (type == "move" || type == "copy") {
            if (newParent == 0) {
                return Refusal{"InvalidInput", "No destination"};
            }
            // Checks all entities before the second loop changes a thing, because copy() writes to
            // the file and upload models, which perform does not restore.
            for (const std::int64_t id : ids) {
                const std::vector<std::int64_t> below = subtree(id);
                // subtree includes the node itself, so this also refuses a folder as its own
                // destination. Without it a move would close a loop of parents, and pathOf and
                // subtree would never end.
                if (std::find(below.begin(), below.end(), newParent) != below.end()) {
                    return Refusal{"InvalidInput", "A folder cannot go into itself"};
                }
                const std::string name = type == "copy" && !newName.empty() ? newName : records.at(id).name;
                // A move may name the folder the node is already in, since the node itself is
                // excepted. A copy has no exception, so copying into the same folder needs a new
                // name: 7116 copied into 7007 as it is gives AlreadyExists.
                if (nameTaken(newParent, name, type == "move" ? id : 0)) {
                    return Refusal{"AlreadyExists", name + " exists"};
                }
            }
            for (const std::int64_t id : ids) {
                if (type == "move") {
                    const std::int64_t oldParent = *records.at(id).channelParent;
                    auto& siblings = children[oldParent];
                    // Taken out before it is added, so a move within one folder puts the node last
                    // instead of listing it twice.
                    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
                    children[newParent].push_back(id);
                    records.at(id).channelParent = newParent;
                    const std::vector<std::int64_t> moved = subtree(id);
                    written.insert(written.end(), moved.begin(), moved.end());
                    if (oldParent != ChannelId) {
                        written.push_back(oldParent);
                    }
                    changed("update", id);
                    changed("childrenchanged", oldParent);
                } else {
                    const std::int64_t made
                        = copy(id, newParent, newName.empty() ? records.at(id).name : newName);
                    const std::vector<std::int64_t> copied = subtree(made);
                    written.insert(written.end(), copied.begin(), copied.end());
                    changed("add", made);
                }
            }
            if (newParent != ChannelId) {
                written.push_back(newParent);
            }
            changed("childrenchanged", newParent);
        } else {
            return Refusal{"NotSupported", "Unsupported action " + type};
        }
        return std::nullopt;
    }

    Reply perform(const RecordedRequest& request)
    {
        // Held for the whole action, so searches and uploads see the tree before or after it, and
        // the destructor waits for it to end.
        std::lock_guard<std::mutex> lock(mutex);
        if (gone) {
            return Reply::text(503, "Service Unavailable");
        }
        const auto answer = [](bool success, const std::string& code, const std::string& message,
                               const nlohmann::json& changes, const nlohmann::json& nodes) {
            const nlohmann::json body{
                {"success", success},
                {"result", {{"resultCode", code}, {"message", message}, {"nodeChanges", changes}, {"nodes", nodes}}}};
            return Reply::text(200, body.dump(), {{"Content-Type", "application/json"}});
        };
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("action") || !body["action"].is_object()) {
            return answer(false, "InvalidInput", "No action", nlohmann::json::array(), nlohmann::json::object());
        }
        // Applied to copies first, so that a refusal half-way changes nothing.
        const auto recordsBefore = records;
        // contents and words need no copy: apply changes them just where no refusal can follow.
        const auto childrenBefore = children;
        const std::int64_t nextBefore = nextId;
        nlohmann::json changes = nlohmann::json::array();
        std::vector<std::int64_t> written;
        if (const std::optional<Refusal> refusal = apply(body["action"], changes, written)) {
            records = recordsBefore;
            children = childrenBefore;
            nextId = nextBefore;
            return answer(false, refusal->code, refusal->message, nlohmann::json::array(), nlohmann::json::object());
        }
        // A folder can be noted once per entity it lost or gained, so repeats are dropped. The
        // order does not matter, as store() reads paths and child counts from records and
        // children.
        std::sort(written.begin(), written.end());
        written.erase(std::unique(written.begin(), written.end()), written.end());
        for (const std::int64_t id : written) {
            if (records.count(id)) {
                store(id);
                tree.sizes.setAnswer(id, nlohmann::json{{"size", subtreeBytes(id)}, {"librarysizecap", 1024}}.dump());
            }
        }
        relist();
        const std::map<std::int64_t, Record> served = tree.nodes.tree();
        nlohmann::json nodes = nlohmann::json::object();
        for (const std::int64_t id : written) {
            if (served.count(id)) {
                nodes[std::to_string(id)] = nlohmann::json::parse(SyncListModel::nodeObject(served.at(id)));
            }
        }
        return answer(true, "Success", "", changes, nodes);
    }
};

std::vector<std::string> DemoSampleTree::folderNames()
{
    // Top-level folders alone: Contracts, Reports, Handbook, Projects and Correspondence. It reads
    // the table, so folders created later through the server are not included.
    std::vector<std::string> names;
    for (const DemoSampleFolder& folder : demoSampleFolders()) {
        if (demoParentPath(folder.path).empty()) {
            names.emplace_back(folder.path);
        }
    }
    return names;
}

DemoSampleTree::DemoSampleTree(LoopbackServer& server, const std::string& username, const std::string& password,
                               const std::string& devicePart)
    : api(server), policies(server, api), versions(server), device{username, devicePart}, acks(server, api),
      nodes(server, api, acks, device), libraries(server, api), files(server, api), browse(server, api),
      deviceLibraries(server, api), directory(server, api), auditLogs(server, api), sizes(server, api),
      uploads(server, api, UploadModel::NodeReplies::LeftToOthers), live_(std::make_shared<Live>(*this))
{
    api.addUser(username, password);
    api.setLoginDetail("serverName", ServerName);
    policies.setPolicy(demoPolicy());
    members_[LibraryId] = kDemoHandbookMembers;
    members_[SecondLibraryId] = kDemoTeamProjectsMembers;

    // Filled without the mutex, because the hooks that could reach it from the server's thread are
    // set at the end. totalBytes, used below, locks the mutex itself, so it must not be held here.
    Live& tree = *live_;
    // The empty path stands for the channel, so top-level folders find their parent in the same
    // way as the rest.
    std::map<std::string, std::int64_t> folderIds{{"", ChannelId}};
    for (const DemoSampleFolder& folder : demoSampleFolders()) {
        Live::Record node;
        node.id = folder.id;
        node.name = demoLastName(folder.path);
        node.file = false;
        node.binaryLastModifiedTime = demoMillisecondsUtc(2024, 10, 1, 8, 0);
        node.channelParent = folderIds.at(demoParentPath(folder.path));
        tree.records[folder.id] = std::move(node);
        tree.children[folderIds.at(demoParentPath(folder.path))].push_back(folder.id);
        tree.children[folder.id];
        folderIds[folder.path] = folder.id;
        ids_[folder.path] = folder.id;
    }
    for (const DemoSampleDocument& document : demoSampleDocuments()) {
        const std::string name = demoLastName(document.path);
        const std::int64_t modified
            = demoMillisecondsUtc(document.year, document.month, document.day, document.hour, document.minute);
        std::string bytes;
        switch (document.kind) {
        case DemoKind::Text:
            bytes = document.text;
            break;
        case DemoKind::Pdf:
            bytes = demoPdf(document.text);
            break;
        case DemoKind::Png:
            bytes = demoPicture(document.id);
            break;
        case DemoKind::Message:
            bytes = demoMessage(demoWithoutExtension(name), document.text, modified);
            break;
        }
        Live::Record node;
        node.id = document.id;
        node.name = name;
        node.contentType = demoContentTypeOf(document.kind);
        node.latestFileHash = FileDownloadModel::sha1Hex(bytes);
        node.size = static_cast<std::int64_t>(bytes.size());
        node.binaryLastModifiedTime = modified;
        node.canEmail = true;
        node.canOpenIn = true;
        node.canPrint = true;
        node.channelParent = folderIds.at(demoParentPath(document.path));
        // The server sends the words it found in a document; a picture has none.
        if (document.kind != DemoKind::Png) {
            node.parsedText = document.text;
        }
        files.setDocument(document.id, bytes);
        uploads.addDocument(document.id, folderIds.at(demoParentPath(document.path)), name, bytes);
        tree.contents[document.id] = std::move(bytes);
        tree.records[document.id] = std::move(node);
        tree.children[folderIds.at(demoParentPath(document.path))].push_back(document.id);
        ids_[document.path] = document.id;
    }

    // What only the whole tree gives: nested-set numbers (a depth-first walk
    // from the channel), the channel and rights, and the order in a folder
    // (its folders first, then its documents, each in table order).
    const std::function<void(std::int64_t)> number = [&](std::int64_t id) {
        // Left number on the way in, right number on the way out, so a node's interval encloses
        // those of its descendants: 7001 gets 2, 7002 gets 3, 7101 gets 4 and 5, 7102 gets 6 and
        // 7, and 7002 closes with 8.
        Live::Record& node = tree.records.at(id);
        node.channelId = ChannelId;
        node.channelName = ChannelName;
        node.nsthread = ChannelNsthread;
        node.writable = true;
        node.nsleft = ++tree.nestedSetCounter;
        for (const std::int64_t child : tree.children[id]) {
            number(child);
        }
        node.nsright = ++tree.nestedSetCounter;
    };
    // Must come before the numbering and the nodeOrder loop, which both follow the order of these
    // lists.
    for (auto& [parent, children] : tree.children) {
        std::stable_partition(children.begin(), children.end(),
                              [&tree](std::int64_t id) { return !tree.records.at(id).file; });
    }
    for (const std::int64_t top : tree.children[ChannelId]) {
        number(top);
    }
    for (const auto& [parent, children] : tree.children) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            tree.records.at(children[i]).nodeOrder = static_cast<std::int64_t>(i);
        }
    }
    // Only the synced library's members (a folder with what it holds) are in
    // the device's change list.
    const std::vector<std::int64_t> synced = tree.libraryNodes(LibraryId);
    for (const auto& [id, record] : tree.records) {
        // The explicit flag overrides the journal: the seven nodes of the Handbook library are put
        // as changes for the device, the other 35 as server records.
        tree.store(id, std::find(synced.begin(), synced.end(), id) != synced.end());
        sizes.setAnswer(id, nlohmann::json{{"size", tree.subtreeBytes(id)}, {"librarysizecap", 1024}}.dump());
    }
    tree.relist();

    const std::int64_t channelBytes = tree.subtreeBytes(ChannelId);
    // The channel is not in records, so its node object is written out by hand. Its interval runs
    // from 1 to one past the last number used: 42 nodes take 84 numbers, the counter ends at 85
    // and nsright is 86.
    const nlohmann::json channel{{"id", ChannelId},
                                 {"name", ChannelName},
                                 {"nodeType", "FOLDER"},
                                 {"channelId", ChannelId},
                                 {"channelName", ChannelName},
                                 {"channelPath", ChannelName},
                                 {"nsthread", ChannelNsthread},
                                 {"nsleft", 1},
                                 {"nsright", tree.nestedSetCounter + 1},
                                 {"numberOfChildren", tree.children[ChannelId].size()},
                                 {"size", std::to_string(channelBytes)},
                                 {"writable", true}};
    browse.setListing("SourceLocations", {channel.dump()});
    sizes.setAnswer(ChannelId, nlohmann::json{{"size", channelBytes}, {"librarysizecap", 1024}}.dump());

    // The libraries: their server records, their browse nodes, and the
    // device's view of them.
    struct SampleLibrary {
        std::int64_t id;
        const std::string& name;
        const char* description;
        const char* uuid;
        bool synced;
        bool owned;
        std::string owner;
    };
    const std::vector<SampleLibrary> sampleLibraries{
        {LibraryId, LibraryName, "The company handbook, for every employee's device",
         "5d1c7e2a-0b6f-4f0e-9d2a-7a9e1c3b7900", true, false, "Office Admin"},
        {SecondLibraryId, SecondLibraryName, "Working papers of the Phoenix and Harbour projects",
         "a3f4b6c8-1d2e-4a5b-8c7d-6e5f4a3b7901", false, true, username},
    };
    for (const SampleLibrary& library : sampleLibraries) {
        const std::vector<std::int64_t>& members = members_[library.id];
        const std::int64_t bytes = totalBytes(library.id);
        nlohmann::json channelNodes = nlohmann::json::array();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const Live::Record& node = tree.records.at(members[i]);
            // The entry's id is made from library and position and is not the node's own: the
            // third member of library 50 would get 5002. Entries of one library cannot run into
            // the next one's up to 100 members.
            channelNodes.push_back({{"id", library.id * 100 + static_cast<std::int64_t>(i)},
                                    {"channelNodeId", node.id},
                                    {"libraryId", library.id},
                                    {"name", node.name},
                                    {"folder", !node.file},
                                    {"nodeOrder", static_cast<std::int64_t>(i)}});
        }
        const nlohmann::json record{{"id", library.id},
                                    {"name", library.name},
                                    {"description", library.description},
                                    {"libraryType", "DOCUMENT"},
                                    {"uuid", library.uuid},
                                    {"owner", library.owner},
                                    {"thisUserIsOwner", library.owned},
                                    {"thisUserCanEdit", library.owned},
                                    {"thisUserCanSetForcedSync", library.owned},
                                    {"allowNonOwnerToManage", false},
                                    {"forcedSync", false},
                                    {"onThisDevice", library.synced},
                                    {"sharedByCurrentUser", library.owned},
                                    {"sharedWithCurrentUser", !library.owned},
                                    {"sharedWithCurrentUserViaGroup", false},
                                    {"files", static_cast<std::int64_t>(members.size())},
                                    {"rawSize", bytes},
                                    {"size", std::to_string(bytes)},
                                    {"sizeKnown", true},
                                    {"tooLarge", false},
                                    {"libraryChannelNodes", channelNodes}};
        // publishLibraries walks the library records and setLibraryOnDevice refuses an id missing
        // from them, so each library needs its entry before either runs.
        tree.libraryRecords[library.id] = record;
        tree.deviceRecords[library.id] = {{"id", library.id},
                                          {"name", library.name},
                                          {"description", library.description},
                                          {"size", bytes},
                                          {"sizeKnown", true},
                                          {"onDevice", library.synced},
                                          {"forcedSync", false},
                                          {"sharedBy", library.owned},
                                          {"sharedWith", !library.owned}};
        sizes.setAnswer(library.id, nlohmann::json{{"size", bytes}, {"librarysizecap", 1024}}.dump());
    }
    // The order counts: the records are in place, then the synced set, then publishLibraries,
    // which reads both.
    libraries.setSynced({LibraryId});
    tree.publishLibraries();
    nodes.setTotalDownloadSize(totalBytes(LibraryId));

    // Weak, so that the models' callbacks do not keep the state alive once the tree drops it.
    // lock() then gives null, and a search gets an empty list, an action 503.
    const std::weak_ptr<Live> weak = live_;
    browse.setSearchAnswer([weak](const std::string& term) {
        const std::shared_ptr<Live> state = weak.lock();
        return state ? state->search(term) : std::vector<std::string>();
    });
    server.route("POST", ServerActionModel::PerformActionPath,
                 api.requireSession([weak](const RecordedRequest& request) {
                     const std::shared_ptr<Live> state = weak.lock();
                     return state ? state->perform(request) : Reply::text(503, "Service Unavailable");
                 }));

    uploads.setUploadListener([weak](const UploadModel::Document& document) {
        if (const std::shared_ptr<Live> state = weak.lock()) {
            state->uploaded(document);
        }
    });
    // A library ticked or unticked in the library manager (its list's
    // update, or the sync switch of one library, which this route answers
    // instead of the two models that also know the path).
    deviceLibraries.setChoicesListener([weak](std::int64_t id, bool onDevice) {
        if (const std::shared_ptr<Live> state = weak.lock()) {
            state->setLibraryOnDevice(id, onDevice);
        }
    });
    server.route("POST", SyncLibrariesModel::ChangeSyncStatusPath,
                 api.requireSession([weak](const RecordedRequest& request) {
                     const std::shared_ptr<Live> state = weak.lock();
                     if (!state) {
                         return Reply::text(503, "Service Unavailable");
                     }
                     const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
                     // The types are checked strictly, so a library id or a "true" sent as text
                     // gets 400, and the get calls below find the types they need.
                     if (!body.is_object() || !body.contains("libraryId") || !body["libraryId"].is_number_integer()
                         || !body.contains("shouldSync") || !body["shouldSync"].is_boolean()) {
                         return Reply::text(400, "Bad Request");
                     }
                     if (!state->setLibraryOnDevice(body["libraryId"].get<std::int64_t>(),
                                                    body["shouldSync"].get<bool>())) {
                         return Reply::text(404, "No such library");
                     }
                     return Reply::text(200, "{}", {{"Content-Type", "application/json"}});
                 }));

    directory.setSections({{"D", {UserDirectoryModel::entry(1, "Demo User", username + "@demo.invalid")}}});
    directory.setUserDatabase(R"({"users": [], "groups": []})");
}

DemoSampleTree::~DemoSampleTree()
{
    // An action running now finishes before the models go.
    std::lock_guard<std::mutex> lock(live_->mutex);
    // The lock is a local, so it is released before the members are destroyed; a hook waiting for
    // it then finds gone set and leaves the models alone.
    live_->gone = true;
}

std::int64_t DemoSampleTree::idOf(const std::string& path) const
{
    // Knows the sample paths alone, as ids_ is filled in the constructor: a path made by a later
    // rename or upload gives 0, as does an unknown one.
    const auto found = ids_.find(path);
    return found == ids_.end() ? 0 : found->second;
}

std::string DemoSampleTree::contentOf(std::int64_t id) const
{
    // The I/O thread may change contents at the same time, so the bytes are copied out under the
    // mutex. An unknown or deleted id, and a folder, give the empty text.
    std::lock_guard<std::mutex> lock(live_->mutex);
    const auto found = live_->contents.find(id);
    return found == live_->contents.end() ? std::string() : found->second;
}

std::vector<std::int64_t> DemoSampleTree::libraryMembers(std::int64_t libraryId) const
{
    // Takes no lock, which lets totalBytes call it with the mutex held; members_ is filled during
    // construction and then just read.
    const auto found = members_.find(libraryId);
    return found == members_.end() ? std::vector<std::int64_t>() : found->second;
}

std::int64_t DemoSampleTree::totalBytes(std::int64_t libraryId) const
{
    std::lock_guard<std::mutex> lock(live_->mutex);
    std::int64_t bytes = 0;
    // Each member counts with all it holds, so the Handbook includes the documents in Onboarding.
    // A deleted member adds 0.
    for (const std::int64_t id : libraryMembers(libraryId)) {
        bytes += live_->subtreeBytes(id);
    }
    return bytes;
}

} // namespace VelmorTest
