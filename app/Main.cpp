#include "app/LectomatApp.h"

// The framework's start-up: initialise JUCE, make the application, run initialise, the
// message loop and shutdown.
START_JUCE_APPLICATION (LectomatApp)
