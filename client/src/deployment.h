// The deployment's values that the program's own behaviour reads.
#pragma once

#include <string_view>

#include "generated/app_config_data.h"

namespace client::deployment {

// Host name of the portal's service site (official site and customer service).
constexpr std::string_view portal_service_host() { return client::generated::kPortalServiceHost; }
// The maker's H5 login host, to which the logins through other sites return.
constexpr std::string_view h5_login_host() { return client::generated::kH5LoginHost; }

}  // namespace client::deployment
