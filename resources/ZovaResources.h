#pragma once

// Registers the compiled-in bundle (":/…"); cheap and safe to call repeatedly.
void zovaInitResources();
