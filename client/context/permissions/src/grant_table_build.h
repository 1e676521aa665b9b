// Building a grant table from given rows, so that the compile errors of bad rows can be shown.
#pragma once

#include <span>

#include "generated_tables.h"
#include "permissions/grant_table.h"

namespace permissions {

base::Result<GrantTable> build_grant_table_from(std::span<const tables::KeyRow> keys,
                                                std::span<const tables::GrantSetRow> sets);

}  // namespace permissions
