#pragma once
// TokenLinkAction: a share link's token (possibly followed by further path
// segments), which the server resolves to the node to open.

#include "Keldar/Server/ExternalLinks/LinkAction.h"

#include <string>

class TokenLinkAction : public LinkAction {
public:
    explicit TokenLinkAction(std::string token) : token_(std::move(token)) {}
    const std::string& getToken() const { return token_; }

private:
    std::string token_;
};

// Makes a token link from its token text.
using TokenLinkActionMaker = LinkActionMaker<TokenLinkAction, std::string>;
