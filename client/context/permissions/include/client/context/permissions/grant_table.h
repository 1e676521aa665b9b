// The command grant table: for each command key that pages may call, its grants in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "client/context/permissions/grant.h"

namespace client::permissions {

// std::less<> lets the channel look a key up by the text it received, without a copy.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Compiles every origin text and label glob of the generated grant table, key by key in key
// order and grant by grant, and stops at the first text that does not compile.
base::Result<GrantTable> build_grant_table();

}  // namespace client::permissions
