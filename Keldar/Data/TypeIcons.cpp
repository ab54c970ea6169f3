#include "Keldar/Data/TypeIcons.h"

#include "Keldar/Data/ContentTypes.h"
#include "Ostrum/Debug/Channel.h"

#include <map>
#include <mutex>

namespace {

std::map<std::string, std::string> contentTypeToIconMap;
std::once_flag initContentTypeIconMapOnce;

void fillTypeIconsMap(std::map<std::string, std::string>& map)
{
    map[ContentTypes::application_java] = "r:DefaultCode.png";
    map[ContentTypes::application_java_archive] = "r:DefaultCode.png";
    map[ContentTypes::application_x_java_jnlp_file] = "r:DefaultCode.png";
    map[ContentTypes::application_x_latex] = "r:DefaultCode.png";
    map[ContentTypes::application_x_sh] = "r:DefaultCode.png";
    map[ContentTypes::text_css] = "r:DefaultCode.png";
    map[ContentTypes::text_javascript] = "r:DefaultCode.png";
    map[ContentTypes::application_json] = "r:DefaultCode.png";
    map[ContentTypes::application_mac_binhex40] = "r:DefaultArchive.png";
    map[ContentTypes::application_x_gtar] = "r:DefaultArchive.png";
    map[ContentTypes::application_x_gzip] = "r:DefaultArchive.png";
    map[ContentTypes::application_x_stuffit] = "r:DefaultArchive.png";
    map[ContentTypes::application_x_tar] = "r:DefaultArchive.png";
    map[ContentTypes::application_x_tcl] = "r:DefaultArchive.png";
    map[ContentTypes::application_zip] = "r:DefaultArchive.png";
    map[ContentTypes::application_x_rar_compressed] = "r:DefaultArchive.png";
    map[ContentTypes::application_mathml_xml] = "r:DefaultFile.png";
    map[ContentTypes::application_octet_stream] = "r:DefaultFile.png";
    map[ContentTypes::application_oda] = "r:DefaultFile.png";
    map[ContentTypes::application_postscript] = "r:DefaultFile.png";
    map[ContentTypes::application_rdf_xml] = "r:DefaultFile.png";
    map[ContentTypes::application_vnd_mozilla_xul_xml] = "r:DefaultFile.png";
    map[ContentTypes::application_vnd_oasis_opendocument_database] = "r:DefaultFile.png";
    map[ContentTypes::application_vnd_oasis_opendocument_formula] = "r:DefaultFile.png";
    map[ContentTypes::application_vnd_oasis_opendocument_graphics] = "r:DefaultFile.png";
    map[ContentTypes::application_vnd_oasis_opendocument_graphics_template] = "r:DefaultFile.png";
    map[ContentTypes::application_vnd_wap_wmlc] = "r:DefaultFile.png";
    map[ContentTypes::application_vnd_wap_wmlscriptc] = "r:DefaultFile.png";
    map[ContentTypes::application_voicexml_xml] = "r:DefaultFile.png";
    map[ContentTypes::application_wspolicy_xml] = "r:DefaultFile.png";
    map[ContentTypes::application_x_aim] = "r:DefaultFile.png";
    map[ContentTypes::application_x_bcpio] = "r:DefaultFile.png";
    map[ContentTypes::application_x_cdf] = "r:DefaultFile.png";
    map[ContentTypes::application_x_compress] = "r:DefaultFile.png";
    map[ContentTypes::application_x_cpio] = "r:DefaultFile.png";
    map[ContentTypes::application_x_csh] = "r:DefaultFile.png";
    map[ContentTypes::application_x_dvi] = "r:DefaultFile.png";
    map[ContentTypes::application_x_hdf] = "r:DefaultFile.png";
    map[ContentTypes::application_x_mif] = "r:DefaultFile.png";
    map[ContentTypes::application_x_netcdf] = "r:DefaultFile.png";
    map[ContentTypes::application_x_ole_storage] = "r:DefaultFile.png";
    map[ContentTypes::application_x_shar] = "r:DefaultFile.png";
    map[ContentTypes::application_x_shockwave_flash] = "r:DefaultFile.png";
    map[ContentTypes::application_x_sv4cpio] = "r:DefaultFile.png";
    map[ContentTypes::application_x_sv4crc] = "r:DefaultFile.png";
    map[ContentTypes::application_x_tex] = "r:DefaultFile.png";
    map[ContentTypes::application_x_texinfo] = "r:DefaultFile.png";
    map[ContentTypes::application_x_troff] = "r:DefaultFile.png";
    map[ContentTypes::application_x_troff_man] = "r:DefaultFile.png";
    map[ContentTypes::application_x_troff_me] = "r:DefaultFile.png";
    map[ContentTypes::application_x_ustar] = "r:DefaultFile.png";
    map[ContentTypes::application_x_visio] = "r:DefaultFile.png";
    map[ContentTypes::application_x_wais_source] = "r:DefaultFile.png";
    map[ContentTypes::application_x_x509_ca_cert] = "r:DefaultFile.png";
    map[ContentTypes::message_rfc822] = "r:DefaultFile.png";
    map[ContentTypes::text_vnd_sun_j2me_app_descriptor] = "r:DefaultFile.png";
    map[ContentTypes::text_vnd_wap_wml] = "r:DefaultFile.png";
    map[ContentTypes::text_vnd_wap_wmlscript] = "r:DefaultFile.png";
    map[ContentTypes::text_x_component] = "r:DefaultFile.png";
    map[ContentTypes::text_x_server_parsed_html] = "r:DefaultFile.png";
    map[ContentTypes::text_x_setext] = "r:DefaultFile.png";
    map[ContentTypes::x_world_x_vrml] = "r:DefaultFile.png";
    map[ContentTypes::application_msoutlook] = "r:DefaultMail.png";
    map[ContentTypes::application_vnd_outlook_msg] = "r:DefaultMail.png";
    map[ContentTypes::application_msword] = "r:DefaultWordDocument.png";
    map[ContentTypes::application_vnd_ms_word_document_macroEnabled_12] = "r:DefaultWordDocument.png";
    map[ContentTypes::application_vnd_ms_word_template_macroEnabled_12] = "r:DefaultWordDocument.png";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_wordprocessingml_document] = "r:DefaultWordDocument.png";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_wordprocessingml_template] = "r:DefaultWordDocument.png";
    map[ContentTypes::application_ogg] = "r:DefaultAudio.png";
    map[ContentTypes::audio_3gpp] = "r:DefaultAudio.png";
    map[ContentTypes::audio_3gpp2] = "r:DefaultAudio.png";
    map[ContentTypes::audio_aiff] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_aiff] = "r:DefaultAudio.png";
    map[ContentTypes::audio_amr] = "r:DefaultAudio.png";
    map[ContentTypes::audio_mp3] = "r:DefaultAudio.png";
    map[ContentTypes::audio_mpeg3] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_mp3] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_mpeg3] = "r:DefaultAudio.png";
    map[ContentTypes::audio_mp4] = "r:DefaultAudio.png";
    map[ContentTypes::audio_mpeg] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_mpeg] = "r:DefaultAudio.png";
    map[ContentTypes::audio_wav] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_wav] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_m4a] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_m4b] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_m4p] = "r:DefaultAudio.png";
    map[ContentTypes::audio_annodex] = "r:DefaultAudio.png";
    map[ContentTypes::audio_basic] = "r:DefaultAudio.png";
    map[ContentTypes::audio_flac] = "r:DefaultAudio.png";
    map[ContentTypes::audio_ogg] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_midi] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_mpegurl] = "r:DefaultAudio.png";
    map[ContentTypes::audio_x_scpls] = "r:DefaultAudio.png";
    map[ContentTypes::application_pdf] = "r:DefaultPDFDocument.png";
    map[ContentTypes::application_rtf] = "r:DefaultDocument.png";
    map[ContentTypes::application_vnd_oasis_opendocument_text] = "r:DefaultDocument.png";
    map[ContentTypes::application_vnd_oasis_opendocument_text_master] = "r:DefaultDocument.png";
    map[ContentTypes::application_vnd_oasis_opendocument_text_template] = "r:DefaultDocument.png";
    map[ContentTypes::application_vnd_oasis_opendocument_text_web] = "r:DefaultDocument.png";
    map[ContentTypes::application_xhtml_xml] = "r:DefaultDocument.png";
    map[ContentTypes::text_richtext] = "r:DefaultDocument.png";
    map[ContentTypes::application_vnd_ms_excel] = "r:DefaultExcelSpreadsheet.png";
    map[ContentTypes::application_vnd_ms_excel_addin_macroEnabled_12] = "r:DefaultExcelSpreadsheet.png";
    map[ContentTypes::application_vnd_ms_excel_sheet_binary_macroEnabled_12] = "r:DefaultExcelSpreadsheet.png";
    map[ContentTypes::application_vnd_ms_excel_sheet_macroEnabled_12] = "r:DefaultExcelSpreadsheet.png";
    map[ContentTypes::application_vnd_ms_excel_template_macroEnabled_12] = "r:DefaultExcelSpreadsheet.png";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_spreadsheetml_sheet] = "r:DefaultExcelSpreadsheet.png";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_spreadsheetml_template] = "r:DefaultExcelSpreadsheet.png";
    map[ContentTypes::application_vnd_ms_powerpoint] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_ms_powerpoint_addin_macroEnabled_12] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_ms_powerpoint_presentation_macroEnabled_12] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_ms_powerpoint_slideshow_macroEnabled_12] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_ms_powerpoint_template_macroEnabled_12] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_presentation] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_slideshow] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_template] = "r:DefaultPowerpoint.png";
    map[ContentTypes::application_vnd_oasis_opendocument_chart] = "r:DefaultPresentation.png";
    map[ContentTypes::application_vnd_oasis_opendocument_presentation] = "r:DefaultPresentation.png";
    map[ContentTypes::application_vnd_oasis_opendocument_presentation_template] = "r:DefaultPresentation.png";
    map[ContentTypes::application_vnd_oasis_opendocument_image] = "r:DefaultImage.png";
    map[ContentTypes::image_bmp] = "r:DefaultImage.png";
    map[ContentTypes::image_gif] = "r:DefaultImage.png";
    map[ContentTypes::image_ief] = "r:DefaultImage.png";
    map[ContentTypes::image_jpeg] = "r:DefaultImage.png";
    map[ContentTypes::image_pict] = "r:DefaultImage.png";
    map[ContentTypes::image_png] = "r:DefaultImage.png";
    map[ContentTypes::image_svg_xml] = "r:DefaultImage.png";
    map[ContentTypes::image_tiff] = "r:DefaultImage.png";
    map[ContentTypes::image_vnd_wap_wbmp] = "r:DefaultImage.png";
    map[ContentTypes::image_x_cmu_raster] = "r:DefaultImage.png";
    map[ContentTypes::image_x_jg] = "r:DefaultImage.png";
    map[ContentTypes::image_x_macpaint] = "r:DefaultImage.png";
    map[ContentTypes::image_x_photoshop] = "r:DefaultImage.png";
    map[ContentTypes::image_x_portable_anymap] = "r:DefaultImage.png";
    map[ContentTypes::image_x_portable_bitmap] = "r:DefaultImage.png";
    map[ContentTypes::image_x_portable_graymap] = "r:DefaultImage.png";
    map[ContentTypes::image_x_portable_pixmap] = "r:DefaultImage.png";
    map[ContentTypes::image_x_quicktime] = "r:DefaultImage.png";
    map[ContentTypes::image_x_rgb] = "r:DefaultImage.png";
    map[ContentTypes::image_x_xbitmap] = "r:DefaultImage.png";
    map[ContentTypes::image_x_xpixmap] = "r:DefaultImage.png";
    map[ContentTypes::image_x_xwindowdump] = "r:DefaultImage.png";
    map[ContentTypes::application_vnd_oasis_opendocument_spreadsheet] = "r:DefaultSpreadsheet.png";
    map[ContentTypes::application_vnd_oasis_opendocument_spreadsheet_template] = "r:DefaultSpreadsheet.png";
    map[ContentTypes::text_tab_separated_values] = "r:DefaultSpreadsheet.png";
    map[ContentTypes::text_csv] = "r:DefaultSpreadsheet.png";
    map[ContentTypes::application_vnd_rn_realmedia] = "r:DefaultVideo.png";
    map[ContentTypes::video_3gpp] = "r:DefaultVideo.png";
    map[ContentTypes::video_3gpp2] = "r:DefaultVideo.png";
    map[ContentTypes::video_mp4] = "r:DefaultVideo.png";
    map[ContentTypes::video_quicktime] = "r:DefaultVideo.png";
    map[ContentTypes::video_x_m4v] = "r:DefaultVideo.png";
    map[ContentTypes::video_annodex] = "r:DefaultVideo.png";
    map[ContentTypes::video_mpeg] = "r:DefaultVideo.png";
    map[ContentTypes::video_mpeg2] = "r:DefaultVideo.png";
    map[ContentTypes::video_ogg] = "r:DefaultVideo.png";
    map[ContentTypes::video_x_dv] = "r:DefaultVideo.png";
    map[ContentTypes::video_x_ms_asf] = "r:DefaultVideo.png";
    map[ContentTypes::video_x_ms_wmv] = "r:DefaultVideo.png";
    map[ContentTypes::video_x_msvideo] = "r:DefaultVideo.png";
    map[ContentTypes::video_x_rad_screenplay] = "r:DefaultVideo.png";
    map[ContentTypes::video_x_sgi_movie] = "r:DefaultVideo.png";
    map[ContentTypes::application_x_velmorlabs_notebook] = "r:Notebook.png";
    map[ContentTypes::application_x_iwork_keynote_sffkey] = "r:DefaultKeynoteDocument.png";
    map[ContentTypes::application_x_iwork_numbers_sffnumbers] = "r:DefaultNumbersSpreadsheet.png";
    map[ContentTypes::application_x_iwork_pages_sffpages] = "r:DefaultPagesDocument.png";
    map[ContentTypes::application_xml] = "r:DefaultXML.png";
    map[ContentTypes::application_xml_dtd] = "r:DefaultXML.png";
    map[ContentTypes::application_xslt_xml] = "r:DefaultXML.png";
    map[ContentTypes::application_xspf_xml] = "r:DefaultXML.png";
    map[ContentTypes::text_html] = "r:DefaultHtmlDocument.png";
    map[ContentTypes::text_plain] = "r:DefaultTextDocument.png";
    map[ContentTypes::application_vnd_velmorforms] = "r:VelmorForm.png";
}

} // namespace

std::string TypeIcons::iconForType(const std::string& contentType)
{
    std::call_once(initContentTypeIconMapOnce, [] { fillTypeIconsMap(contentTypeToIconMap); });
    const auto found = contentTypeToIconMap.find(contentType);
    if (found != contentTypeToIconMap.end()) {
        return found->second;
    }
    ZYR_WARN("TypeIcons", "Unable to map icon for mimeType \"{0}\"", contentType);
    return std::string();
}
