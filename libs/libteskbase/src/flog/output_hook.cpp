/*
 * Applies a hook's enabled flag and minimum level to a record.
 */
#include "flog/output_hook.h"

#include "flog/record.h"

namespace flog {

bool output_hook::accepts(const record& rec) const
{
    return acceptsLevel(rec.level());
}

} // namespace flog
