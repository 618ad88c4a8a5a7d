#pragma once

class HostWindow;

// The ten buttons of the OFFER box: each makes offers with its own sheet of the shared
// template (offer_common::run_offer_for with its own name).
#define VARNELLE_OFFER_BUTTON(k)                                                                                       \
    namespace offer##k {                                                                                               \
    void run_offer(HostWindow& host);                                                                                  \
    }
VARNELLE_OFFER_BUTTON(1)
VARNELLE_OFFER_BUTTON(2)
VARNELLE_OFFER_BUTTON(3)
VARNELLE_OFFER_BUTTON(4)
VARNELLE_OFFER_BUTTON(5)
VARNELLE_OFFER_BUTTON(6)
VARNELLE_OFFER_BUTTON(7)
VARNELLE_OFFER_BUTTON(8)
VARNELLE_OFFER_BUTTON(9)
VARNELLE_OFFER_BUTTON(10)
#undef VARNELLE_OFFER_BUTTON
