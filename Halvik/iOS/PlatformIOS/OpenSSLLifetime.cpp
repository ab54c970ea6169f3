// OpenSSL stays set up until the process is gone. By default it cleans itself
// up from an atexit() handler, but our worker threads are detached: one may
// still be in a handshake, or be ending on its idle timeout, while exit()
// runs that handler. OpenSSL's cleanup must not run while another thread uses
// it, and a thread that ends after it loses its per-thread state (its random
// generators and error queue) unfreed. The option only takes effect on the
// first initialisation of the process, so it is made when this library loads,
// before any of our code or libcurl has used OpenSSL.
#include <openssl/crypto.h>

namespace {

const bool openSslKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace
