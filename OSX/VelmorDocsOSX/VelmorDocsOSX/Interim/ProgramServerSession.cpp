// The program's server-session maker while the program has no session of
// its own: a login fails with this exception instead of starting. The
// core's session, once linked, takes precedence (it comes first on the
// link line, and this object is only pulled when nothing else defines the
// maker).

#include "Keldar/Server/Server.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/throw_exception.hpp>

ServerPtr Server::newServer(const boost::shared_ptr<ServerConfig>& config)
{
    if (!config) {
        return {};
    }
    BOOST_THROW_EXCEPTION(Zyr::ExceptionBase("This program cannot open a server session"));
}
