// Building the default configuration.
#pragma once

#include "core/app/model.h"
#include "core/catalogue/catalogue.h"

namespace orl {

// Replaces the whole model by the default configuration, pulling the catalogue-driven parts
// from `catalogue` in the documented order. Sets the rebuild marks so that every view refills.
void NewConfiguration(Configuration& c, const Catalogue& catalogue);

// Main-window caption: "Орликон v3.1 - <file name part>[ ( <stamp> )]" (UTF-8).
std::string BuildCaption(const Configuration& c);

}  // namespace orl
