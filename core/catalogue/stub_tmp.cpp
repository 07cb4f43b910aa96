#include "core/catalogue/catalogue.h"
namespace orl { std::string defaultCataloguePath() { return "VovOduv.ini"; } }
