#include "app/LectomatApp.h"

#include "app/platform/WindowShapeHints.h"
#include "editor/LectomatEditor.h"
#include "editor/Palette.h"
#include "plugin/LectomatProcessor.h"
#include "plugin/LectomatWindow.h"

#include <iostream>

namespace
{
constexpr int minimumWidth = 570, minimumHeight = 480, maximumWidth = 1900, maximumHeight = 1600;
constexpr double aspectRatio = (double) LectomatWindow::editorWidth / LectomatWindow::editorHeight;

// With no window, no peer or a frame size not yet known, the border is zero and outer and client
// bounds are the same.
juce::BorderSize<int> frameOf (const juce::Component* window)
{
    if (window != nullptr)
        if (auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return *frame;

    return {};
}

bool keepsShape (int width, int height)
{
    // A pixel off is the window manager's rounding of the same aspect ratio.
    return std::abs (width / aspectRatio - height) <= 1.0;
}

bool withinLimits (int width, int height)
{
    return width >= minimumWidth && width <= maximumWidth && height >= minimumHeight && height <= maximumHeight;
}

// The variable is tested first, so without it the Desktop isn't created at all.
bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
           && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

//==============================================================================
LectomatApp::Window::KeepShape::~KeepShape() = default;

void LectomatApp::Window::KeepShape::checkBounds (juce::Rectangle<int>& bounds,
                                                  const juce::Rectangle<int>& previousBounds,
                                                  const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                  bool isStretchingLeft, bool isStretchingBottom,
                                                  bool isStretchingRight)
{
    // Limits and ratio hold for the client area, so the frame comes off before the base class
    // check and goes back on after it. With a 30 pixel title bar, outer bounds of 950 x 830 are
    // checked as 950 x 800 and stay as they are; checked whole, they would break the ratio.
    const auto frame = frameOf (window);
    auto client = frame.subtractedFrom (bounds);
    const auto previousClient = frame.subtractedFrom (previousBounds);

    juce::ComponentBoundsConstrainer::checkBounds (client, previousClient, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
    bounds = frame.addedTo (client);
}

LectomatApp::Window::Window()
    : juce::DocumentWindow ("Lectomat", juce::Colour (0xff000000),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setLookAndFeel (&look);
    hintsTimer.onTime = [this] { applyShapeToFrame(); };

    // JUCE also replaces the hints when it only repaints (after its image was released
    // for idleness), without moving or sizing the window: the change itself is watched.
    if (shapeHints.connectionNumber() >= 0)
        juce::LinuxEventLoop::registerFdCallback (shapeHints.connectionNumber(),
                                                  [this] (int) { shapeHints.keepHints(); });
}

LectomatApp::Window::~Window()
{
    if (shapeHints.connectionNumber() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (shapeHints.connectionNumber());

    setLookAndFeel (nullptr);
    hintsTimer.stopTimer();
    setConstrainer (nullptr);
}

void LectomatApp::Window::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    // On Linux the window is given the focus only after it is shown, and then to itself:
    // the editor, which handles the keys, takes it back unless a child of it holds it.
    auto* content = dynamic_cast<LectomatWindow*> (getContentComponent());

    if (! isActiveWindow() || content == nullptr)
        return;

    auto& editor = *content->editor;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != &editor && (focused == nullptr || ! editor.isParentOf (focused)))
        editor.grabKeyboardFocus();
}

// Quitting through the application leaves the deletion of the window to shutdown(), outside the
// window's own callback.
void LectomatApp::Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void LectomatApp::Window::applyShapeToFrame()
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return;

    // The constrainer counts in logical pixels, the hints in physical ones: at a scale of 2 the
    // minimum of 570 x 480 is given as 1140 x 960.
    const auto scale = peer->getPlatformScaleFactor();
    const auto physical = [scale] (int size) { return juce::roundToInt (size * scale); };
    shapeHints.apply (peer->getNativeHandle(), physical (constrainer.getMinimumWidth()),
                      physical (constrainer.getMinimumHeight()), physical (constrainer.getMaximumWidth()),
                      physical (constrainer.getMaximumHeight()), LectomatWindow::editorWidth,
                      LectomatWindow::editorHeight);

    // Only the first call gets here. It stores the starting shape, which also switches on the
    // reactions in moved() and resized(), and has the hints given once more 50 ms later.
    if (lastShapeBounds.isEmpty())
    {
        lastShapeBounds = getBounds();
        hintsTimer.startTimer (50);
    }
}

void LectomatApp::Window::moved()
{
    juce::DocumentWindow::moved();

    // Starting a running timer resets its countdown, so a series of moves gives the hints once, 50
    // ms after the last.
    if (! lastShapeBounds.isEmpty())
        hintsTimer.startTimer (50);
}

juce::Rectangle<int> LectomatApp::Window::contentAreaFor (int clientWidth, int clientHeight)
{
    if (keepsShape (clientWidth, clientHeight) && withinLimits (clientWidth, clientHeight))
        return {clientWidth, clientHeight};

    const auto scale = juce::jlimit (LectomatWindow::minimumScale, LectomatWindow::maximumScale,
                                     std::min (clientWidth / (double) LectomatWindow::editorWidth,
                                               clientHeight / (double) LectomatWindow::editorHeight));
    const auto width = juce::roundToInt (LectomatWindow::editorWidth * scale);
    const auto height = juce::roundToInt (LectomatWindow::editorHeight * scale);
    return {(clientWidth - width) / 2, (clientHeight - height) / 2, width, height};
}

juce::BorderSize<int> LectomatApp::Window::getContentComponentBorder()
{
    auto border = juce::DocumentWindow::getContentComponentBorder();
    return {border.getTop() + bands.getTop(), border.getLeft() + bands.getLeft(),
            border.getBottom() + bands.getBottom(), border.getRight() + bands.getRight()};
}

bool LectomatApp::Window::isSizeImposed()
{
    auto* peer = getPeer();
    return peer != nullptr && shapeHints.isSizeImposed (peer->getNativeHandle());
}

void LectomatApp::Window::paint (juce::Graphics& g) { g.fillAll (palette.windowBackground); }

void LectomatApp::Window::childBoundsChanged (juce::Component* child)
{
    if (layingOut || child == nullptr || child != getContentComponent())
        return;

    // A zoom chosen while the window manager holds the size cannot size the window: the
    // editor goes back to what fits.
    if (isSizeImposed())
    {
        resized();
        return;
    }

    const auto border = juce::DocumentWindow::getContentComponentBorder();
    setSize (child->getWidth() + border.getLeftAndRight(), child->getHeight() + border.getTopAndBottom());
}

void LectomatApp::Window::resized()
{
    {
        const juce::ScopedValueSetter<bool> placing (layingOut, true);
        const auto client = juce::DocumentWindow::getContentComponentBorder().subtractedFrom (getLocalBounds());
        const auto area = getContentComponent() != nullptr
                              ? contentAreaFor (client.getWidth(), client.getHeight())
                              : juce::Rectangle<int> (client.getWidth(), client.getHeight());
        bands = {area.getY(), area.getX(), client.getHeight() - area.getBottom(), client.getWidth() - area.getRight()};
        juce::DocumentWindow::resized();
    }

    if (! lastShapeBounds.isEmpty())
        hintsTimer.startTimer (50);

    if (isOnDesktop() && ! correctionPending && ! lastShapeBounds.isEmpty())
    {
        correctionPending = true;
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<Window> (this)]
            {
                if (safe != nullptr)
                {
                    safe->correctionPending = false;
                    safe->keepClientShape();
                }
            });
    }
}

void LectomatApp::Window::keepClientShape()
{
    const auto frame = frameOf (this);
    const auto client = getBounds();

    // A size the window manager holds, or one outside the limits that it gave all the same,
    // is its choice: asking for another would only be refused.
    if (isSizeImposed() || ! withinLimits (client.getWidth(), client.getHeight()))
        return;

    auto outer = frame.addedTo (client);
    const auto stretchedRight = client.getWidth() != lastShapeBounds.getWidth();
    const auto stretchedBottom = client.getHeight() != lastShapeBounds.getHeight();

    constrainer.checkBounds (outer, frame.addedTo (lastShapeBounds), {}, false, false, stretchedBottom,
                             stretchedRight || ! stretchedBottom);
    const auto kept = frame.subtractedFrom (outer);
    const auto size = juce::Point<int> (client.getWidth(), client.getHeight());

    // A pixel off is the window manager's rounding of the same aspect ratio. Asked once per
    // size: a window manager that insists on its own size is not fought, and the editor
    // shows at the zoom that fits.
    if (std::abs (kept.getWidth() - client.getWidth()) > 1 || std::abs (kept.getHeight() - client.getHeight()) > 1)
    {
        if (size != lastCorrectedFrom)
        {
            lastCorrectedFrom = size;
            setBounds (client.withSize (kept.getWidth(), kept.getHeight()));
        }

        return;
    }

    lastShapeBounds = client;
}

void LectomatApp::Window::bringForward()
{
    if (auto* peer = getPeer())
        activation.bringForward (peer->getNativeHandle());
}

//==============================================================================
LectomatApp::LectomatApp() = default;

LectomatApp::~LectomatApp()
{
    // Does nothing after shutdown(), since both pointers are null by then.
    closeWindow();
    processor.reset();
}

void LectomatApp::closeWindow()
{
    // The processor keeps a pointer to its active editor, which the window owns.
    if (window != nullptr && processor != nullptr)
        if (auto* editor = processor->getActiveEditor())
            processor->editorBeingDeleted (editor);

    window.reset();
}

const juce::String LectomatApp::getApplicationName() { return "Lectomat"; }

const juce::String LectomatApp::getApplicationVersion() { return "1.0.6"; }

// JUCE's own single-instance check cannot hand a command line over on Linux: the instance
// link does the whole of it instead.
bool LectomatApp::moreThanOneInstanceAllowed() { return true; }

void LectomatApp::initialise (const juce::String& commandLine)
{
    if (! hasDisplay())
    {
        std::cerr << "Lectomat needs a display to show its window, and there is none (DISPLAY is not set or "
                     "cannot be opened)."
                  << std::endl;
        setApplicationReturnValue (1);
        // quit() only asks the message loop to end, so the return is needed to keep the rest from
        // running.
        quit();
        return;
    }

    // The application is looked up when the callback runs, not captured: a command line still
    // queued after the application has gone finds null and is dropped.
    instanceLink = std::make_unique<InstanceLink> (
        [] (const juce::String& handedOver)
        {
            if (auto* app = dynamic_cast<LectomatApp*> (juce::JUCEApplication::getInstance()))
                app->anotherInstanceStarted (handedOver);
        });

    // Settled before the processor and the window are made, so a launch that only hands over its
    // files builds neither.
    if (! instanceLink->becomeRunningInstance())
    {
        instanceLink.reset();

        if (! InstanceLink::handOver (commandLine, 3000))
        {
            std::cerr << "Lectomat is already running but did not take the files." << std::endl;
            setApplicationReturnValue (1);
        }

        quit();
        return;
    }

    // The AudioProcessor constructor reads the wrapper type, so it's set just before the processor
    // is made and put back right after.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    processor = std::make_unique<LectomatProcessor>();
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    auto newWindow = std::make_unique<Window>();
    // The window takes ownership of the editor and, through the second argument, its size, which
    // centreWithSize below relies on.
    newWindow->setContentOwned (processor->createEditorIfNeeded(), true);

    auto& shape = newWindow->constrainer;
    shape.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    shape.setFixedAspectRatio (aspectRatio);
    // Lets checkBounds find the frame; while this is null the frame counts as zero.
    shape.window = newWindow.get();
    // JUCE on Linux would hand the frame a constrainer's limits, less the frame's size and
    // without the aspect ratio, on every move; no constrainer is installed, and the window
    // gives the frame its own hints instead.
    newWindow->setConstrainer (nullptr);
    newWindow->setResizable (true, false);
    newWindow->centreWithSize (newWindow->getWidth(), newWindow->getHeight());
    newWindow->setVisible (true);
    // Comes after sizing and centring, because the first call takes the current bounds as the
    // reference shape.
    newWindow->applyShapeToFrame();

    if (auto* content = dynamic_cast<LectomatWindow*> (newWindow->getContentComponent()))
        content->editor->grabKeyboardFocus();

    window = std::move (newWindow);
    // Needs `window` to be set already; without a window the files are dropped.
    openCommandLineFiles (commandLine);
}

void LectomatApp::shutdown()
{
    instanceLink.reset(); // no later launch is taken from here on
    // The window goes first: closeWindow() still calls the processor.
    closeWindow();
    processor.reset();
}

void LectomatApp::anotherInstanceStarted (const juce::String& commandLine)
{
    // The files first, so the window comes forward showing them; a launch that hands over
    // nothing usable leaves the window where the user put it.
    if (openCommandLineFiles (commandLine))
        window->bringForward();
}

void LectomatApp::systemRequestedQuit() { quit(); }

// Quotes keep a path with spaces in one token and are taken off afterwards. From "/tmp/a b.wav" -x
// c.wav, with the first in quotes, only /tmp/a b.wav is kept, if it exists. Order and duplicates
// stay as given.
juce::StringArray LectomatApp::commandLineFiles (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \n\r\t", "\"");
    tokens.trim();
    tokens.removeEmptyStrings (true);

    juce::StringArray kept;

    for (auto token : tokens)
    {
        token = token.unquoted();

        // Only absolute paths: a relative one would depend on where the program was started.
        if (token.startsWithChar ('/') && juce::File (token).exists())
            kept.add (token);
    }

    return kept;
}

bool LectomatApp::openCommandLineFiles (const juce::String& commandLine)
{
    const auto files = commandLineFiles (commandLine);

    if (files.isEmpty() || window == nullptr)
        return false;

    auto* content = dynamic_cast<LectomatWindow*> (window->getContentComponent());

    if (content == nullptr)
        return false;

    content->editor->addFiles (files);
    return true;
}
