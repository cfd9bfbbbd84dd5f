#pragma once

#include <string>

// The device that "COM" n stands for on this system, inside deviceFolder ("/dev" in the
// program, a temporary folder in tests). Empty for a number outside the table.
//
// Linux: COM1-COM4 = ttyS0-3 (built-in ports), COM5-COM12 = ttyUSB0-7 (USB serial adapters),
// COM13-COM16 = ttyACM0-3 (USB modem-class adapters).
std::string comDevicePath(const std::string& deviceFolder, int n);
// The device's name alone ("ttyUSB0"), as the kernel also lists it in /sys/class/tty.
std::string comDeviceName(int n);
