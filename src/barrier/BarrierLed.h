#pragma once

// Colour of an arming LED: red = disarmed, green = armed.
enum class LedKind { Red = 0, Green = 1 };
// The two arming LEDs: beside START and beside STOPP.
enum class BarrierLed { Start, Stop };
