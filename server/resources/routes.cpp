#include "resources/resources.hpp"

namespace pelorin {

void registerRoutes(Router &router) {
    registerDirectory(router);
    registerAuth(router);
    registerMe(router);
    registerChildren(router);
}

}  // namespace pelorin
