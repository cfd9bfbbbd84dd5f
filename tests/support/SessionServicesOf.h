#pragma once

#include "app/RaceSession.h"

#include <QString>

#include <utility>

// The parts every session needs, taken by their names from the fixture that holds them (ticks,
// shell, help, question, registry, dialogs, serialLine), for the program at executablePath; the
// caller sets the optional ones on what it returns. A registry given replaces the fixture's.
template <class Parts>
auto sessionServicesOf(Parts& parts, QString executablePath, Registry* registry = nullptr)
    -> SessionServices {
    return {
        .ticks = parts.ticks,
        .shell = parts.shell,
        .help = parts.help,
        .question = parts.question,
        .registry = registry ? *registry : parts.registry,
        .dialogs = parts.dialogs,
        .serialLine = parts.serialLine,
        .executablePath = std::move(executablePath),
    };
}
