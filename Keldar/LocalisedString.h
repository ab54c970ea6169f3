#pragma once
// LocalisedString: texts for the user, named by key and looked up in the
// platform's strings table in the user's language. A key the table does not
// hold comes back unchanged, so there is always some text to show. The
// platform layer defines the lookup; any thread may call it.
//
// Every known key has an accessor of its own, made from the one list below:
// KEY(accessor, key, placeholders). A key with placeholders also has an
// accessor that takes that many arguments and formats the text with them
// ("{0}" the first, "{1}" the second); a text whose placeholders do not fit
// the arguments throws fmt::format_error to the caller.

#include <string>

#define VELMOR_LOCALISED_KEYS(KEY) \
    KEY(ACCESS_DENIED, "ACCESS_DENIED", 0) \
    KEY(AUTHENTICATION_FAILED, "AUTHENTICATION_FAILED", 0) \
    KEY(CHANGE_SERVER_ALERT, "CHANGE_SERVER_ALERT", 0) \
    KEY(DATA_UNAVAILABLE, "DATA_UNAVAILABLE", 0) \
    KEY(DEVICE_DISABLED, "DEVICE_DISABLED", 0) \
    KEY(DEVICE_NOT_ASSOCIATED_WITH_USER, "DEVICE_NOT_ASSOCIATED_WITH_USER", 0) \
    KEY(DEVICE_NOT_REGISTERED, "DEVICE_NOT_REGISTERED", 0) \
    KEY(ERROR_, "ERROR_", 0) \
    KEY(INIT_FAILED, "INIT_FAILED", 0) \
    KEY(NON_USER, "NON_USER", 0) \
    KEY(OFFLINE_BAD_CREDENTIALS, "OFFLINE_BAD_CREDENTIALS", 0) \
    KEY(OFFLINE_DISALLOWED, "OFFLINE_DISALLOWED", 0) \
    KEY(PENDING_APPROVAL, "PENDING_APPROVAL", 0) \
    KEY(SERVER_UNAVAILABLE, "SERVER_UNAVAILABLE", 0) \
    KEY(UNAPPROVED_DEVICE, "UNAPPROVED_DEVICE", 0) \
    KEY(UNKNOWN_ERROR, "UNKNOWN_ERROR", 0) \
    KEY(USERNAME_NOT_PROVIDED, "USERNAME_NOT_PROVIDED", 0) \
    KEY(application_fingerprintLoginTitle_Android, "application_fingerprintLoginTitle_Android", 0) \
    KEY(application_fingerprintLoginTitle_iOS, "application_fingerprintLoginTitle_iOS", 0) \
    KEY(application_fingerprintStorePrompt_Android, "application_fingerprintStorePrompt_Android", 0) \
    KEY(application_fingerprintStorePrompt_iOS, "application_fingerprintStorePrompt_iOS", 0) \
    KEY(application_loginWithFingerprint_Android, "application_loginWithFingerprint_Android", 0) \
    KEY(application_loginWithFingerprint_iOS, "application_loginWithFingerprint_iOS", 0) \
    KEY(application_storeFingerprintCredentials, "application_storeFingerprintCredentials", 0) \
    KEY(channelAction_copy_AlreadyExists, "channelAction_copy_AlreadyExists", 0) \
    KEY(channelAction_copy_InvalidInput, "channelAction_copy_InvalidInput", 0) \
    KEY(channelAction_copy_Name, "channelAction_copy_Name", 0) \
    KEY(channelAction_copy_NotFound, "channelAction_copy_NotFound", 0) \
    KEY(channelAction_copy_NotSupported, "channelAction_copy_NotSupported", 0) \
    KEY(channelAction_copy_Progress, "channelAction_copy_Progress", 2) \
    KEY(channelAction_copy_SelectDestination, "channelAction_copy_SelectDestination", 0) \
    KEY(channelAction_copy_Success, "channelAction_copy_Success", 0) \
    KEY(channelAction_copy_Unauthorised, "channelAction_copy_Unauthorised", 0) \
    KEY(channelAction_copy_UnknownError, "channelAction_copy_UnknownError", 0) \
    KEY(channelAction_createFolder_AlreadyExists, "channelAction_createFolder_AlreadyExists", 0) \
    KEY(channelAction_createFolder_InvalidInput, "channelAction_createFolder_InvalidInput", 0) \
    KEY(channelAction_createFolder_Name, "channelAction_createFolder_Name", 0) \
    KEY(channelAction_createFolder_NotFound, "channelAction_createFolder_NotFound", 0) \
    KEY(channelAction_createFolder_NotSupported, "channelAction_createFolder_NotSupported", 0) \
    KEY(channelAction_createFolder_Progress, "channelAction_createFolder_Progress", 2) \
    KEY(channelAction_createFolder_Success, "channelAction_createFolder_Success", 0) \
    KEY(channelAction_createFolder_Unauthorised, "channelAction_createFolder_Unauthorised", 0) \
    KEY(channelAction_createFolder_UnknownError, "channelAction_createFolder_UnknownError", 0) \
    KEY(channelAction_createFolder_new_folder, "channelAction_createFolder_new_folder", 0) \
    KEY(channelAction_createFolder_prompt, "channelAction_createFolder_prompt", 0) \
    KEY(channelAction_delete_AlreadyExists, "channelAction_delete_AlreadyExists", 0) \
    KEY(channelAction_delete_InvalidInput, "channelAction_delete_InvalidInput", 0) \
    KEY(channelAction_delete_Name_File, "channelAction_delete_Name.File", 0) \
    KEY(channelAction_delete_Name_Folder, "channelAction_delete_Name.Folder", 0) \
    KEY(channelAction_delete_NotFound, "channelAction_delete_NotFound", 0) \
    KEY(channelAction_delete_NotSupported, "channelAction_delete_NotSupported", 0) \
    KEY(channelAction_delete_Progress, "channelAction_delete_Progress", 1) \
    KEY(channelAction_delete_Success, "channelAction_delete_Success", 0) \
    KEY(channelAction_delete_Unauthorised, "channelAction_delete_Unauthorised", 0) \
    KEY(channelAction_delete_UnknownError, "channelAction_delete_UnknownError", 0) \
    KEY(channelAction_general_Failure, "channelAction_general_Failure", 0) \
    KEY(channelAction_general_NewNameFile, "channelAction_general_NewNameFile", 0) \
    KEY(channelAction_general_NewNameFolder, "channelAction_general_NewNameFolder", 0) \
    KEY(channelAction_move_AlreadyExists, "channelAction_move_AlreadyExists", 0) \
    KEY(channelAction_move_InvalidInput, "channelAction_move_InvalidInput", 0) \
    KEY(channelAction_move_NotFound, "channelAction_move_NotFound", 0) \
    KEY(channelAction_move_NotSupported, "channelAction_move_NotSupported", 0) \
    KEY(channelAction_move_Progress, "channelAction_move_Progress", 2) \
    KEY(channelAction_move_SelectDestination, "channelAction_move_SelectDestination", 0) \
    KEY(channelAction_move_Success, "channelAction_move_Success", 0) \
    KEY(channelAction_move_Unauthorised, "channelAction_move_Unauthorised", 0) \
    KEY(channelAction_move_UnknownError, "channelAction_move_UnknownError", 0) \
    KEY(channelAction_rename_AlreadyExists, "channelAction_rename_AlreadyExists", 0) \
    KEY(channelAction_rename_InvalidInput, "channelAction_rename_InvalidInput", 0) \
    KEY(channelAction_rename_Name, "channelAction_rename_Name", 0) \
    KEY(channelAction_rename_NotFound, "channelAction_rename_NotFound", 0) \
    KEY(channelAction_rename_NotSupported, "channelAction_rename_NotSupported", 0) \
    KEY(channelAction_rename_Progress, "channelAction_rename_Progress", 2) \
    KEY(channelAction_rename_SelectNewFileName, "channelAction_rename_SelectNewFileName", 0) \
    KEY(channelAction_rename_SelectNewFolderName, "channelAction_rename_SelectNewFolderName", 0) \
    KEY(channelAction_rename_Success, "channelAction_rename_Success", 0) \
    KEY(channelAction_rename_Unauthorised, "channelAction_rename_Unauthorised", 0) \
    KEY(channelAction_rename_UnknownError, "channelAction_rename_UnknownError", 0) \
    KEY(editableDocument_node_changed, "editableDocument_node_changed", 1) \
    KEY(editableDocument_node_deleted_title, "editableDocument_node_deleted_title", 0) \
    KEY(editableDocument_node_lost_access, "editableDocument_node_lost_access", 1) \
    KEY(editableDocument_node_updated_title, "editableDocument_node_updated_title", 0) \
    KEY(editableDocument_node_updated_tryagain, "editableDocument_node_updated_tryagain", 1) \
    KEY(formInstance_audit_discarded_draft, "formInstance_audit_discarded_draft", 0) \
    KEY(formInstance_audit_new_draft, "formInstance_audit_new_draft", 0) \
    KEY(formInstance_audit_opened_submission, "formInstance_audit_opened_submission", 0) \
    KEY(formInstance_audit_reassigned, "formInstance_audit_reassigned", 0) \
    KEY(formInstance_audit_submitted, "formInstance_audit_submitted", 0) \
    KEY(trustManager_identity_cannot_verify, "trustManager_identity_cannot_verify", 0) \
    KEY(trustManager_identity_cannot_verify_message, "trustManager_identity_cannot_verify_message", 0) \
    KEY(trustManager_identity_changed, "trustManager_identity_changed", 0) \
    KEY(trustManager_identity_changed_message, "trustManager_identity_changed_message", 0) \
    KEY(trustManager_identity_invalid, "trustManager_identity_invalid", 0) \
    KEY(trustManager_identity_invalid_message, "trustManager_identity_invalid_message", 0) \
    KEY(trustManager_identity_untrusted, "trustManager_identity_untrusted", 0) \
    KEY(trustManager_identity_untrusted_message, "trustManager_identity_untrusted_message", 0) \
    KEY(unittest_format_1, "unittest_format_1", 0) \
    KEY(unittest_format_2, "unittest_format_2", 0) \
    KEY(unittest_string, "unittest_string", 0)

class LocalisedString {
public:
    static std::string localised(const std::string& key);

#define VELMOR_LOCALISED_FORMAT_DECLARATION_0(name)
#define VELMOR_LOCALISED_FORMAT_DECLARATION_1(name) static std::string name(const std::string& arg0);
#define VELMOR_LOCALISED_FORMAT_DECLARATION_2(name) \
    static std::string name(const std::string& arg0, const std::string& arg1);
#define VELMOR_LOCALISED_DECLARATION(name, key, placeholders) \
    static std::string name();                                \
    VELMOR_LOCALISED_FORMAT_DECLARATION_##placeholders(name)

    VELMOR_LOCALISED_KEYS(VELMOR_LOCALISED_DECLARATION)

#undef VELMOR_LOCALISED_DECLARATION
#undef VELMOR_LOCALISED_FORMAT_DECLARATION_0
#undef VELMOR_LOCALISED_FORMAT_DECLARATION_1
#undef VELMOR_LOCALISED_FORMAT_DECLARATION_2
};
