/*
 * Checks the content type constants and the two lookups keyed by them, one giving a description
 * and one an icon. One array pairs the address of each constant with its expected text; the first
 * two tests walk it, one to compare values and one to count which constants each lookup knows. A
 * lookup that finds nothing returns an empty string, so the tests also read the log, captured per
 * channel, to tell an unknown type from one whose description is blank. Description misses are
 * logged at DEBUG and icon misses at WARN, which is why tests that count description lines lower
 * that channel's threshold before any lookup.
 */
#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/TypeDescriptions.h"
#include "Keldar/Data/TypeIcons.h"
#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// One row of the array below. The row order matters to a later test, which expects the log lines
// for undescribed types in the order the rows are walked.
struct Constant {
    // The address is kept, not a copy. Filling the array then reads no string, so it doesn't
    // matter whether the constants, if defined in another source file, have been constructed yet;
    // they are read when a test dereferences the pointer.
    const std::string* constant;
    // Spelled out by hand rather than derived from the constant, so a changed constant shows up as
    // a mismatch.
    const char* value;
};

// Every constant with its value.
const Constant constants[] = {
    {&ContentTypes::application_annodex, "application/annodex"},
    {&ContentTypes::application_java, "application/java"},
    {&ContentTypes::application_java_archive, "application/java-archive"},
    {&ContentTypes::application_mac_binhex40, "application/mac-binhex40"},
    {&ContentTypes::application_mathml_xml, "application/mathml+xml"},
    {&ContentTypes::application_msword, "application/msword"},
    {&ContentTypes::application_octet_stream, "application/octet-stream"},
    {&ContentTypes::application_oda, "application/oda"},
    {&ContentTypes::application_ogg, "application/ogg"},
    {&ContentTypes::application_pdf, "application/pdf"},
    {&ContentTypes::application_postscript, "application/postscript"},
    {&ContentTypes::application_rdf_xml, "application/rdf+xml"},
    {&ContentTypes::application_rtf, "application/rtf"},
    {&ContentTypes::application_vnd_mozilla_xul_xml, "application/vnd.mozilla.xul+xml"},
    {&ContentTypes::application_vnd_ms_excel, "application/vnd.ms-excel"},
    {&ContentTypes::application_vnd_ms_excel_addin_macroEnabled_12, "application/vnd.ms-excel.addin.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_excel_sheet_binary_macroEnabled_12, "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_excel_sheet_macroEnabled_12, "application/vnd.ms-excel.sheet.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_excel_template_macroEnabled_12, "application/vnd.ms-excel.template.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_powerpoint, "application/vnd.ms-powerpoint"},
    {&ContentTypes::application_vnd_ms_powerpoint_addin_macroEnabled_12, "application/vnd.ms-powerpoint.addin.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_powerpoint_presentation_macroEnabled_12, "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_powerpoint_slideshow_macroEnabled_12, "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_powerpoint_template_macroEnabled_12, "application/vnd.ms-powerpoint.template.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_word_document_macroEnabled_12, "application/vnd.ms-word.document.macroEnabled.12"},
    {&ContentTypes::application_vnd_ms_word_template_macroEnabled_12, "application/vnd.ms-word.template.macroEnabled.12"},
    {&ContentTypes::application_vnd_oasis_opendocument_chart, "application/vnd.oasis.opendocument.chart"},
    {&ContentTypes::application_vnd_oasis_opendocument_database, "application/vnd.oasis.opendocument.database"},
    {&ContentTypes::application_vnd_oasis_opendocument_formula, "application/vnd.oasis.opendocument.formula"},
    {&ContentTypes::application_vnd_oasis_opendocument_graphics, "application/vnd.oasis.opendocument.graphics"},
    {&ContentTypes::application_vnd_oasis_opendocument_graphics_template, "application/vnd.oasis.opendocument.graphics-template"},
    {&ContentTypes::application_vnd_oasis_opendocument_image, "application/vnd.oasis.opendocument.image"},
    {&ContentTypes::application_vnd_oasis_opendocument_presentation, "application/vnd.oasis.opendocument.presentation"},
    {&ContentTypes::application_vnd_oasis_opendocument_presentation_template, "application/vnd.oasis.opendocument.presentation-template"},
    {&ContentTypes::application_vnd_oasis_opendocument_spreadsheet, "application/vnd.oasis.opendocument.spreadsheet"},
    {&ContentTypes::application_vnd_oasis_opendocument_spreadsheet_template, "application/vnd.oasis.opendocument.spreadsheet-template"},
    {&ContentTypes::application_vnd_oasis_opendocument_text, "application/vnd.oasis.opendocument.text"},
    {&ContentTypes::application_vnd_oasis_opendocument_text_master, "application/vnd.oasis.opendocument.text-master"},
    {&ContentTypes::application_vnd_oasis_opendocument_text_template, "application/vnd.oasis.opendocument.text-template"},
    {&ContentTypes::application_vnd_oasis_opendocument_text_web, "application/vnd.oasis.opendocument.text-web"},
    {&ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_presentation, "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {&ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_slideshow, "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {&ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_template, "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {&ContentTypes::application_vnd_openxmlformats_officedocument_spreadsheetml_sheet, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {&ContentTypes::application_vnd_openxmlformats_officedocument_spreadsheetml_template, "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {&ContentTypes::application_vnd_openxmlformats_officedocument_wordprocessingml_document, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {&ContentTypes::application_vnd_openxmlformats_officedocument_wordprocessingml_template, "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {&ContentTypes::application_vnd_rn_realmedia, "application/vnd.rn-realmedia"},
    {&ContentTypes::application_vnd_wap_wmlc, "application/vnd.wap.wmlc"},
    {&ContentTypes::application_vnd_wap_wmlscriptc, "application/vnd.wap.wmlscriptc"},
    {&ContentTypes::application_voicexml_xml, "application/voicexml+xml"},
    {&ContentTypes::application_wspolicy_xml, "application/wspolicy+xml"},
    {&ContentTypes::application_x_aim, "application/x-aim"},
    {&ContentTypes::application_x_velmorlabs_notebook, "application/x-velmorlabs-notebook"},
    {&ContentTypes::application_x_bcpio, "application/x-bcpio"},
    {&ContentTypes::application_x_cdf, "application/x-cdf"},
    {&ContentTypes::application_x_compress, "application/x-compress"},
    {&ContentTypes::application_x_cpio, "application/x-cpio"},
    {&ContentTypes::application_x_csh, "application/x-csh"},
    {&ContentTypes::application_x_dvi, "application/x-dvi"},
    {&ContentTypes::application_x_gtar, "application/x-gtar"},
    {&ContentTypes::application_x_gzip, "application/x-gzip"},
    {&ContentTypes::application_x_hdf, "application/x-hdf"},
    {&ContentTypes::application_x_iwork_keynote_sffkey, "application/x-iwork-keynote-sffkey"},
    {&ContentTypes::application_x_iwork_numbers_sffnumbers, "application/x-iwork-numbers-sffnumbers"},
    {&ContentTypes::application_x_iwork_pages_sffpages, "application/x-iwork-pages-sffpages"},
    {&ContentTypes::application_x_java_jnlp_file, "application/x-java-jnlp-file"},
    {&ContentTypes::application_x_latex, "application/x-latex"},
    {&ContentTypes::application_x_mif, "application/x-mif"},
    {&ContentTypes::application_x_netcdf, "application/x-netcdf"},
    {&ContentTypes::application_x_ole_storage, "application/x-ole-storage"},
    {&ContentTypes::application_x_sh, "application/x-sh"},
    {&ContentTypes::application_x_shar, "application/x-shar"},
    {&ContentTypes::application_x_shockwave_flash, "application/x-shockwave-flash"},
    {&ContentTypes::application_x_stuffit, "application/x-stuffit"},
    {&ContentTypes::application_x_sv4cpio, "application/x-sv4cpio"},
    {&ContentTypes::application_x_sv4crc, "application/x-sv4crc"},
    {&ContentTypes::application_x_tar, "application/x-tar"},
    {&ContentTypes::application_x_tcl, "application/x-tcl"},
    {&ContentTypes::application_x_tex, "application/x-tex"},
    {&ContentTypes::application_x_texinfo, "application/x-texinfo"},
    {&ContentTypes::application_x_troff, "application/x-troff"},
    {&ContentTypes::application_x_troff_man, "application/x-troff-man"},
    {&ContentTypes::application_x_troff_me, "application/x-troff-me"},
    {&ContentTypes::application_x_ustar, "application/x-ustar"},
    {&ContentTypes::application_x_visio, "application/x-visio"},
    {&ContentTypes::application_x_wais_source, "application/x-wais-source"},
    {&ContentTypes::application_x_x509_ca_cert, "application/x-x509-ca-cert"},
    {&ContentTypes::application_xhtml_xml, "application/xhtml+xml"},
    {&ContentTypes::application_xml, "application/xml"},
    {&ContentTypes::application_xml_dtd, "application/xml-dtd"},
    {&ContentTypes::application_xslt_xml, "application/xslt+xml"},
    {&ContentTypes::application_xspf_xml, "application/xspf+xml"},
    {&ContentTypes::application_zip, "application/zip"},
    {&ContentTypes::application_json, "application/json"},
    {&ContentTypes::application_vnd_velmorforms, "application/vnd.velmor.forms"},
    {&ContentTypes::application_x_rar_compressed, "application/x-rar-compressed"},
    {&ContentTypes::application_msoutlook, "application/msoutlook"},
    {&ContentTypes::application_vnd_outlook_msg, "application/vnd.ms-outlook"},
    {&ContentTypes::audio_3gpp, "audio/3gpp"},
    {&ContentTypes::audio_3gpp2, "audio/3gpp2"},
    {&ContentTypes::audio_aiff, "audio/aiff"},
    {&ContentTypes::audio_x_aiff, "audio/x-aiff"},
    {&ContentTypes::audio_amr, "audio/amr"},
    {&ContentTypes::audio_mp3, "audio/mp3"},
    {&ContentTypes::audio_mpeg3, "audio/mpeg3"},
    {&ContentTypes::audio_x_mp3, "audio/x-mp3"},
    {&ContentTypes::audio_x_mpeg3, "audio/x-mpeg3"},
    {&ContentTypes::audio_mp4, "audio/mp4"},
    {&ContentTypes::audio_mpeg, "audio/mpeg"},
    {&ContentTypes::audio_x_mpeg, "audio/x-mpeg"},
    {&ContentTypes::audio_wav, "audio/wav"},
    {&ContentTypes::audio_x_wav, "audio/x-wav"},
    {&ContentTypes::audio_x_m4a, "audio/x-m4a"},
    {&ContentTypes::audio_x_m4b, "audio/x-m4b"},
    {&ContentTypes::audio_x_m4p, "audio/x-m4p"},
    {&ContentTypes::audio_annodex, "audio/annodex"},
    {&ContentTypes::audio_basic, "audio/basic"},
    {&ContentTypes::audio_flac, "audio/flac"},
    {&ContentTypes::audio_ogg, "audio/ogg"},
    {&ContentTypes::audio_x_midi, "audio/x-midi"},
    {&ContentTypes::audio_x_mpegurl, "audio/x-mpegurl"},
    {&ContentTypes::audio_x_scpls, "audio/x-scpls"},
    {&ContentTypes::image_bmp, "image/bmp"},
    {&ContentTypes::image_gif, "image/gif"},
    {&ContentTypes::image_ief, "image/ief"},
    {&ContentTypes::image_jpeg, "image/jpeg"},
    {&ContentTypes::image_pict, "image/pict"},
    {&ContentTypes::image_png, "image/png"},
    {&ContentTypes::image_svg_xml, "image/svg+xml"},
    {&ContentTypes::image_tiff, "image/tiff"},
    {&ContentTypes::image_vnd_wap_wbmp, "image/vnd.wap.wbmp"},
    {&ContentTypes::image_x_cmu_raster, "image/x-cmu-raster"},
    {&ContentTypes::image_x_jg, "image/x-jg"},
    {&ContentTypes::image_x_macpaint, "image/x-macpaint"},
    {&ContentTypes::image_x_photoshop, "image/x-photoshop"},
    {&ContentTypes::image_x_portable_anymap, "image/x-portable-anymap"},
    {&ContentTypes::image_x_portable_bitmap, "image/x-portable-bitmap"},
    {&ContentTypes::image_x_portable_graymap, "image/x-portable-graymap"},
    {&ContentTypes::image_x_portable_pixmap, "image/x-portable-pixmap"},
    {&ContentTypes::image_x_quicktime, "image/x-quicktime"},
    {&ContentTypes::image_x_rgb, "image/x-rgb"},
    {&ContentTypes::image_x_xbitmap, "image/x-xbitmap"},
    {&ContentTypes::image_x_xpixmap, "image/x-xpixmap"},
    {&ContentTypes::image_x_xwindowdump, "image/x-xwindowdump"},
    {&ContentTypes::message_rfc822, "message/rfc822"},
    {&ContentTypes::text_css, "text/css"},
    {&ContentTypes::text_html, "text/html"},
    {&ContentTypes::text_javascript, "text/javascript"},
    {&ContentTypes::text_plain, "text/plain"},
    {&ContentTypes::text_richtext, "text/richtext"},
    {&ContentTypes::text_tab_separated_values, "text/tab-separated-values"},
    {&ContentTypes::text_vnd_sun_j2me_app_descriptor, "text/vnd.sun.j2me.app-descriptor"},
    {&ContentTypes::text_vnd_wap_wml, "text/vnd.wap.wml"},
    {&ContentTypes::text_vnd_wap_wmlscript, "text/vnd.wap.wmlscript"},
    {&ContentTypes::text_x_component, "text/x-component"},
    {&ContentTypes::text_x_server_parsed_html, "text/x-server-parsed-html"},
    {&ContentTypes::text_x_setext, "text/x-setext"},
    {&ContentTypes::text_csv, "text/csv"},
    {&ContentTypes::text_template, "text/template"},
    {&ContentTypes::video_3gpp, "video/3gpp"},
    {&ContentTypes::video_3gpp2, "video/3gpp2"},
    {&ContentTypes::video_mp4, "video/mp4"},
    {&ContentTypes::video_quicktime, "video/quicktime"},
    {&ContentTypes::video_x_m4v, "video/x-m4v"},
    {&ContentTypes::video_annodex, "video/annodex"},
    {&ContentTypes::video_mpeg, "video/mpeg"},
    {&ContentTypes::video_mpeg2, "video/mpeg2"},
    {&ContentTypes::video_ogg, "video/ogg"},
    {&ContentTypes::video_x_dv, "video/x-dv"},
    {&ContentTypes::video_x_ms_asf, "video/x-ms-asf"},
    {&ContentTypes::video_x_ms_wmv, "video/x-ms-wmv"},
    {&ContentTypes::video_x_msvideo, "video/x-msvideo"},
    {&ContentTypes::video_x_rad_screenplay, "video/x-rad-screenplay"},
    {&ContentTypes::video_x_sgi_movie, "video/x-sgi-movie"},
    {&ContentTypes::x_world_x_vrml, "x-world/x-vrml"},
};

// Lowers the named channel's threshold to DEBUG so that lines of that level reach the capture. The
// setting belongs to the channel, not to a scope, and nothing here puts the old one back. Each
// test that counts description lines calls this itself and so does not depend on another test
// having run first.
void letDebugThrough(const char* channel)
{
    Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
}

} // namespace

// Compares each constant with its literal, then repeats a few by name. The general rule is that a
// name is its value with slash, dot, hyphen and plus each turned into an underscore and the letter
// case kept. The names picked out below either depart from that rule or show one of its less
// obvious replacements.
TEST(ContentTypes, ValuesAndTheNamingRule)
{
    std::set<std::string> distinct;
    for (const Constant& c : constants) {
        // Compares characters, not pointers, since the left side is a std::string. A mismatch
        // doesn't stop the loop, so one run reports every wrong row.
        EXPECT_EQ(*c.constant, c.value);
        // Collects the constant's own value, not the literal, so two constants that came to share
        // a value would shrink the set.
        distinct.insert(*c.constant);
    }
    // The array has 176 rows, so 176 distinct values means no two constants are equal. Adding a
    // constant with its row means raising this number, and the counts in the next test have to be
    // worked out again as well.
    EXPECT_EQ(distinct.size(), 176u);
    // Departs from the rule: the value would give application_vnd_ms_outlook. The name can't be
    // read back to its value, so the pairing is pinned here.
    EXPECT_EQ(ContentTypes::application_vnd_outlook_msg, "application/vnd.ms-outlook");
    // A separate type from the one above, not another spelling of it. The lookups treat them
    // differently: this one has a blank description and no log line, while the other is logged as
    // undescribed, though both give the same icon.
    EXPECT_EQ(ContentTypes::application_msoutlook, "application/msoutlook");
    // Also departs from the rule, as the dot between "velmor" and "forms" has no underscore in the
    // name.
    EXPECT_EQ(ContentTypes::application_vnd_velmorforms, "application/vnd.velmor.forms");
    // Slash, dots and hyphens all become underscores here, while the capital E of "macroEnabled"
    // stays as it is.
    EXPECT_EQ(ContentTypes::application_vnd_ms_excel_addin_macroEnabled_12,
              "application/vnd.ms-excel.addin.macroEnabled.12");
    // Shows the plus sign becoming an underscore too.
    EXPECT_EQ(ContentTypes::image_svg_xml, "image/svg+xml");
}

// Counts what each lookup knows by asking it for every constant. The totals agree at 174 of 176,
// but the two absent types are not the same pair: text/template is unknown to both lookups,
// application/vnd.ms-outlook lacks just a description and application/annodex lacks just an icon.
TEST(TypeDescriptionsAndIcons, BothTablesHold174Entries)
{
    // Has to come before the loop. With a higher threshold the DEBUG lines would be dropped and
    // the misses below could not be counted.
    letDebugThrough("TypeDescriptions");
    VelmorTest::CoreLogCapture capture;
    std::size_t iconEntries = 0;
    std::set<std::string> icons;
    for (const Constant& c : constants) {
        // The result is dropped on purpose. A blank description can belong to a known type, such
        // as application/x-gzip, so the log line is what marks a miss.
        TypeDescriptions::descriptionForType(*c.constant);
        const std::string icon = TypeIcons::iconForType(*c.constant);
        // Adds 1 for a found icon and 0 for an empty result. Unlike a description, an empty icon
        // does mean that the type is unknown.
        iconEntries += !icon.empty();
        if (!icon.empty()) {
            icons.insert(icon);
        }
    }
    const auto undescribed = capture.onChannel("TypeDescriptions");
    // Two misses out of 176 leave 174 described types. This is an ASSERT because the next lines
    // index the result, and a shorter list would be read past its end.
    ASSERT_EQ(undescribed.size(), 2u);
    // First because its row stands before the text/template row in the array. Moving either row
    // past the other would swap these two messages.
    EXPECT_EQ(undescribed[0].message, "Unable to describe mimeType \"application/vnd.ms-outlook\"");
    EXPECT_EQ(undescribed[1].message, "Unable to describe mimeType \"text/template\"");
    EXPECT_EQ(iconEntries, 174u);
    // Many types share an icon, so the set is far smaller than the count above; application/x-gzip
    // and application/x-tcl both give r:DefaultArchive.png, for instance.
    EXPECT_EQ(icons.size(), 22u);
    for (const std::string& icon : icons) {
        // A prefix test: with a start position of 0, rfind can match nowhere but at the beginning,
        // so it returns 0 when the icon starts with "r:" and npos otherwise.
        EXPECT_EQ(icon.rfind("r:", 0), 0u) << icon;
    }
}

// Runs single types through both lookups and checks the result and the log together. The last two
// cases show that the whole string must match exactly: "Application/PDF" fails on letter case and
// "application/pdf; charset=binary" on its parameter, though "application/pdf" itself is known to
// both.
TEST(TypeDescriptionsAndIcons, Lookups)
{
    struct Case {
        std::string contentType;
        std::string description;
        // Tells apart the two meanings of an empty description. For application/x-gzip it is true,
        // a known type with blank text; for text/template it is false, an unknown type that leaves
        // one log line.
        bool describedWithoutLog;
        // Empty means that no icon is known, and one warning is then expected.
        std::string icon;
    };
    const Case cases[] = {
        {"application/pdf", "PDF Document", true, "r:DefaultPDFDocument.png"},
        {"application/x-gzip", "", true, "r:DefaultArchive.png"},
        {"text/template", "", false, ""},
        {"application/vnd.ms-outlook", "", false, "r:DefaultMail.png"},
        {"application/msoutlook", "", true, "r:DefaultMail.png"},
        {"application/annodex", "", true, ""},
        {"audio/mp4", "MP45 Audio", true, "r:DefaultAudio.png"},
        {"application/x-tcl", "", true, "r:DefaultArchive.png"},
        {"application/x-sh", "", true, "r:DefaultCode.png"},
        {"application/vnd.oasis.opendocument.chart", "OpenDocument Chart", true, "r:DefaultPresentation.png"},
        {"application/x-velmorlabs-notebook", "Notebook", true, "r:Notebook.png"},
        {"application/vnd.velmor.forms", "Velmor Form", true, "r:VelmorForm.png"},
        {"Application/PDF", "", false, ""},
        {"application/pdf; charset=binary", "", false, ""},
    };
    letDebugThrough("TypeDescriptions");
    for (const Case& c : cases) {
        // All cases share the same checks, so this adds the content type to a failure message to
        // show which case it came from.
        SCOPED_TRACE(c.contentType);
        // Made anew for each case, so the counts below cover just this case's two lookups and not
        // the misses of earlier ones.
        VelmorTest::CoreLogCapture capture;
        EXPECT_EQ(TypeDescriptions::descriptionForType(c.contentType), c.description);
        EXPECT_EQ(TypeIcons::iconForType(c.contentType), c.icon);
        const auto descriptionLines = capture.onChannel("TypeDescriptions");
        EXPECT_EQ(descriptionLines.size(), c.describedWithoutLog ? 0u : 1u);
        for (const auto& line : descriptionLines) {
            EXPECT_EQ(line.level, "DEBUG");
        }
        const auto iconLines = capture.onChannel("TypeIcons");
        // A hit must leave no line and a miss exactly one. Being an ASSERT, a wrong count ends the
        // whole test, and the cases after it are not run.
        ASSERT_EQ(iconLines.size(), c.icon.empty() ? 1u : 0u);
        // Empty is the normal outcome for a type with an icon; the first element may be read only
        // when there is a warning.
        if (!iconLines.empty()) {
            EXPECT_EQ(iconLines[0].level, "WARN");
            EXPECT_EQ(iconLines[0].message, "Unable to map icon for mimeType \"" + c.contentType + "\"");
        }
    }
}

// The two lookups differ on an empty type. The description lookup returns an empty string and logs
// nothing, unlike its handling of other unknown types, while the icon lookup logs it like any
// other miss.
TEST(TypeDescriptionsAndIcons, EmptyContentType)
{
    // Without this, the check for no description lines could pass merely because the threshold had
    // filtered a line out.
    letDebugThrough("TypeDescriptions");
    VelmorTest::CoreLogCapture capture;
    EXPECT_EQ(TypeDescriptions::descriptionForType(""), "");
    EXPECT_TRUE(capture.onChannel("TypeDescriptions").empty());
    EXPECT_EQ(TypeIcons::iconForType(""), "");
    EXPECT_EQ(capture.onChannel("TypeIcons").size(), 1u);
}

// Eight threads use both lookups at once and must all get the full answer. The lookups are the
// first in the process only if this test runs alone or ahead of the others; after the tests above,
// both have already been used.
TEST(TypeDescriptionsAndIcons, FirstLookupsFromManyThreads)
{
    // Sized before any thread starts, so the vectors never reallocate while threads write. Each
    // thread writes its own element, which needs no lock.
    std::vector<std::string> descriptions(8);
    std::vector<std::string> icons(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. The vectors are captured by reference and outlive the threads, which are joined
        // below.
        threads.emplace_back([&, i] {
            descriptions[i] = TypeDescriptions::descriptionForType(ContentTypes::image_png);
            icons[i] = TypeIcons::iconForType(ContentTypes::image_png);
        });
    }
    for (auto& thread : threads) {
        // Joining makes the threads' writes visible to the checks below. It is also required
        // before the vector goes away, as destroying a thread that is still joinable ends the
        // program.
        thread.join();
    }
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        EXPECT_EQ(descriptions[i], "PNG Image");
        EXPECT_EQ(icons[i], "r:DefaultImage.png");
    }
}
