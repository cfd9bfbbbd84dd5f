/*
 * Supplies the registry as a FileRegistry built on its userConfigDir.
 */
#include "platform/SystemRegistry.h"

#include "platform/linux/FileRegistry.h"

std::unique_ptr<Registry> makeSystemRegistry() {
    return std::make_unique<FileRegistry>(FileRegistry::userConfigDir());
}
