#include "Halvik/iOS/PlatformIOS/KeysIOS.h"

#include <openssl/evp.h>

namespace Halvik {

std::shared_ptr<evp_pkey_st> adoptKey(evp_pkey_st* key)
{
    return std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free);
}

} // namespace Halvik
