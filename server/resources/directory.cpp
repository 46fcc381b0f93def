#include "resources/resources.hpp"

namespace pelorin {

namespace {

// The school directory: which server answers for a school code. This server knows one
// school, its own, and points at its own public address.
json schoolDocument(Call &call) {
    const auto code = call.req.matches[1].str();
    const auto known = call.ctx.settings.get(setting::schoolCode);
    if (known.empty() || code != known) throw notOffered();
    return {{"url", call.ctx.publicUrl}, {"name", call.ctx.settings.get(setting::schoolName)}};
}

}  // namespace

void registerDirectory(Router &router) {
    router.get(R"(/app/schools/([a-z0-9-]{1,40})\.json)", Access::open, schoolDocument);
}

}  // namespace pelorin
