#pragma once
// Which way the DSP's traffic goes: through the controller over USB, or straight to the DSP over the
// serial port. The "dsptelemetry" setting chooses it: 0 for USB, anything else for the serial port.
namespace tarnix {

enum class DspRoute { Usb, Serial };

constexpr DspRoute dspRouteFromSetting(int dspTelemetry) {
    return dspTelemetry == 0 ? DspRoute::Usb : DspRoute::Serial;
}

// The route's letter as the program shows and logs it: 'U' or 'S'.
constexpr char dspRouteLetter(DspRoute r) {
    return r == DspRoute::Usb ? 'U' : 'S';
}

} // namespace tarnix
