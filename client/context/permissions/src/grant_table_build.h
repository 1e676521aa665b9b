// Building a grant table from given rows, so that the compile errors of bad rows can be shown.
#pragma once

#include <span>

#include "client/context/permissions/grant_table.h"
#include "generated_tables.h"

namespace client::permissions {

base::Result<GrantTable> build_grant_table_from(std::span<const tables::KeyRow> keys,
                                                std::span<const tables::GrantSetRow> sets);

}  // namespace client::permissions
