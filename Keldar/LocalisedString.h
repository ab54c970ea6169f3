#pragma once
// LocalisedString: texts for the user, named by key and looked up in the
// platform's strings table in the user's language. A key the table does not
// hold comes back unchanged, so there is always some text to show. The
// platform layer defines the lookup; any thread may call it.

#include <string>

class LocalisedString {
public:
    static std::string localised(const std::string& key);

    // The server-identity prompts: titles, and messages that take the host
    // name as {0} and the certificate chain's description as {1}.
    static std::string trustManager_identity_changed();
    static std::string trustManager_identity_changed_message();
    static std::string trustManager_identity_cannot_verify();
    static std::string trustManager_identity_cannot_verify_message();
    static std::string trustManager_identity_untrusted();
    static std::string trustManager_identity_untrusted_message();
    static std::string trustManager_identity_invalid();
    static std::string trustManager_identity_invalid_message();

    // The message of a login whose data store could not be made ready.
    static std::string INIT_FAILED() { return localised("INIT_FAILED"); }

    // The prompt of a fingerprint login.
    static std::string application_loginWithFingerprint_iOS()
    {
        return localised("application_loginWithFingerprint_iOS");
    }
};
