#include "Keldar/Data/TypeDescriptions.h"

#include "Keldar/Data/ContentTypes.h"
#include "Ostrum/Debug/Channel.h"

#include <map>
#include <mutex>

namespace {

std::map<std::string, std::string> contentTypeToDescriptionMap;
std::once_flag initContentTypeDescriptionMapOnce;

void fillTypeDescriptionsMap(std::map<std::string, std::string>& map)
{
    map[ContentTypes::application_annodex] = "";
    map[ContentTypes::application_java] = "";
    map[ContentTypes::application_java_archive] = "";
    map[ContentTypes::application_mac_binhex40] = "";
    map[ContentTypes::application_mathml_xml] = "";
    map[ContentTypes::application_msoutlook] = "";
    map[ContentTypes::application_octet_stream] = "";
    map[ContentTypes::application_oda] = "";
    map[ContentTypes::application_rdf_xml] = "";
    map[ContentTypes::application_vnd_mozilla_xul_xml] = "";
    map[ContentTypes::application_vnd_oasis_opendocument_formula] = "";
    map[ContentTypes::application_vnd_oasis_opendocument_graphics] = "";
    map[ContentTypes::application_vnd_oasis_opendocument_graphics_template] = "";
    map[ContentTypes::application_vnd_rn_realmedia] = "";
    map[ContentTypes::application_vnd_wap_wmlc] = "";
    map[ContentTypes::application_vnd_wap_wmlscriptc] = "";
    map[ContentTypes::application_voicexml_xml] = "";
    map[ContentTypes::application_wspolicy_xml] = "";
    map[ContentTypes::application_x_aim] = "";
    map[ContentTypes::application_x_bcpio] = "";
    map[ContentTypes::application_x_cdf] = "";
    map[ContentTypes::application_x_compress] = "";
    map[ContentTypes::application_x_cpio] = "";
    map[ContentTypes::application_x_csh] = "";
    map[ContentTypes::application_x_dvi] = "";
    map[ContentTypes::application_x_gtar] = "";
    map[ContentTypes::application_x_gzip] = "";
    map[ContentTypes::application_x_hdf] = "";
    map[ContentTypes::application_x_java_jnlp_file] = "";
    map[ContentTypes::application_x_latex] = "";
    map[ContentTypes::application_x_mif] = "";
    map[ContentTypes::application_x_netcdf] = "";
    map[ContentTypes::application_x_ole_storage] = "";
    map[ContentTypes::application_x_sh] = "";
    map[ContentTypes::application_x_shar] = "";
    map[ContentTypes::application_x_stuffit] = "";
    map[ContentTypes::application_x_sv4cpio] = "";
    map[ContentTypes::application_x_sv4crc] = "";
    map[ContentTypes::application_x_tcl] = "";
    map[ContentTypes::application_x_tex] = "";
    map[ContentTypes::application_x_texinfo] = "";
    map[ContentTypes::application_x_troff] = "";
    map[ContentTypes::application_x_troff_man] = "";
    map[ContentTypes::application_x_troff_me] = "";
    map[ContentTypes::application_x_ustar] = "";
    map[ContentTypes::application_x_wais_source] = "";
    map[ContentTypes::application_x_x509_ca_cert] = "";
    map[ContentTypes::application_xhtml_xml] = "";
    map[ContentTypes::application_xml_dtd] = "";
    map[ContentTypes::application_xslt_xml] = "";
    map[ContentTypes::application_xspf_xml] = "";
    map[ContentTypes::audio_3gpp] = "";
    map[ContentTypes::audio_3gpp2] = "";
    map[ContentTypes::audio_aiff] = "";
    map[ContentTypes::audio_x_aiff] = "";
    map[ContentTypes::audio_amr] = "";
    map[ContentTypes::audio_mp3] = "";
    map[ContentTypes::audio_mpeg3] = "";
    map[ContentTypes::audio_x_mp3] = "";
    map[ContentTypes::audio_x_mpeg3] = "";
    map[ContentTypes::audio_x_wav] = "";
    map[ContentTypes::audio_x_m4a] = "";
    map[ContentTypes::audio_x_m4b] = "";
    map[ContentTypes::audio_x_m4p] = "";
    map[ContentTypes::audio_annodex] = "";
    map[ContentTypes::audio_basic] = "";
    map[ContentTypes::audio_flac] = "";
    map[ContentTypes::audio_ogg] = "";
    map[ContentTypes::audio_x_midi] = "";
    map[ContentTypes::audio_x_mpegurl] = "";
    map[ContentTypes::audio_x_scpls] = "";
    map[ContentTypes::message_rfc822] = "";
    map[ContentTypes::text_vnd_sun_j2me_app_descriptor] = "";
    map[ContentTypes::text_vnd_wap_wml] = "";
    map[ContentTypes::text_vnd_wap_wmlscript] = "";
    map[ContentTypes::text_x_component] = "";
    map[ContentTypes::text_x_server_parsed_html] = "";
    map[ContentTypes::text_x_setext] = "";
    map[ContentTypes::x_world_x_vrml] = "";
    map[ContentTypes::application_msword] = "Microsoft Word Document";
    map[ContentTypes::application_vnd_ms_word_document_macroEnabled_12] = "Microsoft Word Document";
    map[ContentTypes::application_vnd_ms_word_template_macroEnabled_12] = "Microsoft Word Document";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_wordprocessingml_document] = "Microsoft Word Document";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_wordprocessingml_template] = "Microsoft Word Document";
    map[ContentTypes::application_ogg] = "OGG Audio File";
    map[ContentTypes::application_pdf] = "PDF Document";
    map[ContentTypes::application_postscript] = "PostScript Data File";
    map[ContentTypes::application_rtf] = "RTF Document";
    map[ContentTypes::application_vnd_ms_excel] = "Microsoft Excel Spreadsheet";
    map[ContentTypes::application_vnd_ms_excel_addin_macroEnabled_12] = "Microsoft Excel Spreadsheet";
    map[ContentTypes::application_vnd_ms_excel_sheet_binary_macroEnabled_12] = "Microsoft Excel Spreadsheet";
    map[ContentTypes::application_vnd_ms_excel_sheet_macroEnabled_12] = "Microsoft Excel Spreadsheet";
    map[ContentTypes::application_vnd_ms_excel_template_macroEnabled_12] = "Microsoft Excel Spreadsheet";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_spreadsheetml_sheet] = "Microsoft Excel Spreadsheet";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_spreadsheetml_template] = "Microsoft Excel Spreadsheet";
    map[ContentTypes::application_vnd_ms_powerpoint] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_ms_powerpoint_addin_macroEnabled_12] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_ms_powerpoint_presentation_macroEnabled_12] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_ms_powerpoint_slideshow_macroEnabled_12] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_ms_powerpoint_template_macroEnabled_12] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_presentation] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_slideshow] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_openxmlformats_officedocument_presentationml_template] = "Microsoft Powerpoint Presentation";
    map[ContentTypes::application_vnd_oasis_opendocument_chart] = "OpenDocument Chart";
    map[ContentTypes::application_vnd_oasis_opendocument_database] = "OpenDocument Database";
    map[ContentTypes::application_vnd_oasis_opendocument_image] = "OpenDocument Image";
    map[ContentTypes::application_vnd_oasis_opendocument_presentation] = "OpenDocument Presentation";
    map[ContentTypes::application_vnd_oasis_opendocument_presentation_template] = "OpenDocument Presentation Template";
    map[ContentTypes::application_vnd_oasis_opendocument_spreadsheet] = "OpenDocument Spreadsheet";
    map[ContentTypes::application_vnd_oasis_opendocument_spreadsheet_template] = "OpenDocument Spreadsheet Template";
    map[ContentTypes::application_vnd_oasis_opendocument_text] = "Text";
    map[ContentTypes::application_vnd_oasis_opendocument_text_master] = "Text";
    map[ContentTypes::application_vnd_oasis_opendocument_text_template] = "Text";
    map[ContentTypes::application_vnd_oasis_opendocument_text_web] = "Text";
    map[ContentTypes::application_x_velmorlabs_notebook] = "Notebook";
    map[ContentTypes::application_x_iwork_keynote_sffkey] = "Keynote Document";
    map[ContentTypes::application_x_iwork_numbers_sffnumbers] = "Numbers Spreadsheet";
    map[ContentTypes::application_x_iwork_pages_sffpages] = "Pages Document";
    map[ContentTypes::application_x_shockwave_flash] = "Adobe Flash Movie";
    map[ContentTypes::application_x_tar] = "UNIX Tape Archive";
    map[ContentTypes::application_x_visio] = "Visio Document";
    map[ContentTypes::application_xml] = "XML Document";
    map[ContentTypes::application_zip] = "ZIP Archive";
    map[ContentTypes::audio_mp4] = "MP45 Audio";
    map[ContentTypes::audio_mpeg] = "MPEG Audio";
    map[ContentTypes::audio_x_mpeg] = "MPEG Audio";
    map[ContentTypes::audio_wav] = "WAV Audio";
    map[ContentTypes::image_bmp] = "Bitmap Image";
    map[ContentTypes::image_gif] = "GIF Image";
    map[ContentTypes::image_ief] = "IEF Image";
    map[ContentTypes::image_jpeg] = "JPEG Image";
    map[ContentTypes::image_pict] = "PICT Image";
    map[ContentTypes::image_png] = "PNG Image";
    map[ContentTypes::image_svg_xml] = "SVG Image";
    map[ContentTypes::image_tiff] = "TIFF Image";
    map[ContentTypes::image_vnd_wap_wbmp] = "Image";
    map[ContentTypes::image_x_cmu_raster] = "Image";
    map[ContentTypes::image_x_jg] = "Image";
    map[ContentTypes::image_x_macpaint] = "Image";
    map[ContentTypes::image_x_portable_anymap] = "Image";
    map[ContentTypes::image_x_portable_bitmap] = "Image";
    map[ContentTypes::image_x_portable_graymap] = "Image";
    map[ContentTypes::image_x_portable_pixmap] = "Image";
    map[ContentTypes::image_x_quicktime] = "Image";
    map[ContentTypes::image_x_rgb] = "Image";
    map[ContentTypes::image_x_xbitmap] = "Image";
    map[ContentTypes::image_x_xpixmap] = "Image";
    map[ContentTypes::image_x_xwindowdump] = "Image";
    map[ContentTypes::image_x_photoshop] = "Adobe Photoshop Document";
    map[ContentTypes::text_css] = "Stylesheet";
    map[ContentTypes::text_html] = "HTML Document";
    map[ContentTypes::text_javascript] = "Javascript";
    map[ContentTypes::text_plain] = "Text File";
    map[ContentTypes::text_richtext] = "Rich Text Document";
    map[ContentTypes::text_tab_separated_values] = "Tab Separated Values";
    map[ContentTypes::video_3gpp] = "Video File";
    map[ContentTypes::video_3gpp2] = "Video File";
    map[ContentTypes::video_mp4] = "Video File";
    map[ContentTypes::video_quicktime] = "Video File";
    map[ContentTypes::video_x_m4v] = "Video File";
    map[ContentTypes::video_annodex] = "Video File";
    map[ContentTypes::video_mpeg] = "Video File";
    map[ContentTypes::video_mpeg2] = "Video File";
    map[ContentTypes::video_ogg] = "Video File";
    map[ContentTypes::video_x_dv] = "Video File";
    map[ContentTypes::video_x_ms_asf] = "Video File";
    map[ContentTypes::video_x_ms_wmv] = "Video File";
    map[ContentTypes::video_x_msvideo] = "Video File";
    map[ContentTypes::video_x_rad_screenplay] = "Video File";
    map[ContentTypes::video_x_sgi_movie] = "Video File";
    map[ContentTypes::text_csv] = "CSV File";
    map[ContentTypes::application_json] = "JSON File";
    map[ContentTypes::application_vnd_velmorforms] = "Velmor Form";
    map[ContentTypes::application_x_rar_compressed] = "RAR Archive";
}

} // namespace

std::string TypeDescriptions::descriptionForType(const std::string& contentType)
{
    if (contentType.empty()) {
        return std::string();
    }
    std::call_once(initContentTypeDescriptionMapOnce, [] { fillTypeDescriptionsMap(contentTypeToDescriptionMap); });
    const auto found = contentTypeToDescriptionMap.find(contentType);
    if (found != contentTypeToDescriptionMap.end()) {
        return found->second;
    }
    ZYR_DEBUG("TypeDescriptions", "Unable to describe mimeType \"{0}\"", contentType);
    return std::string();
}
