/*
 * Builds the editors, results and images that the verdict and paint tests work on. The rig makes a
 * processor, then an editor on it, and fills in the areas and the advice list where the editor has
 * none. Results are built in steps: a record goes into a snapshot, a snapshot into a view, and the
 * view into adviceOf. The palette is global, so the rig and inBothPalettes both leave it dark for
 * whatever runs next.
 */
#include "tests/editor/VerdictTestSupport.h"

#include "kit/HouseFonts.h"

namespace verdicttest
{
namespace
{
    // What the layout gives at 950 x 800 in the plug-ins; set here only while the editor
    // does not lay itself out.
    void layOutByHand (LectomatEditor& e)
    {
        // The bands must stay flush: header 58 + content 708 = 766, where the footer starts, and
        // 766 + 34 = 800.
        e.headerArea = {20, 0, 910, 58};
        e.footerArea = {22, 766, 906, 34};
        e.contentArea = {12, 58, 926, 708};
        e.topBarArea = {24, 70, 902, 46};
        e.adviceArea = {24, 484, 902, 270};
        e.adviceListArea = {42, 536, 866, 202};

        if (e.standalone)
        {
            // Without the meter the map, cards and room tone take the full 902. With it they stop
            // at 24 + 794 = 818, then a gap of 12 leads to the meter at 830, which ends at the
            // same 926.
            e.meterArea = {};
            e.mapArea = {24, 128, 902, 120};
            e.cardsArea = {24, 260, 902, 148};
            e.roomToneArea = {24, 420, 902, 52};
            e.segmentAreas[0] = e.segmentAreas[1] = e.segmentAreas[2] = {58, 79, 0, 28};
        }
        else
        {
            e.meterArea = {830, 128, 96, 344};
            e.mapArea = {24, 128, 794, 120};
            e.cardsArea = {24, 260, 794, 148};
            e.roomToneArea = {24, 420, 794, 52};
            e.segmentAreas[0] = {58, 79, 110, 28};
            e.segmentAreas[1] = {168, 79, 100, 28};
            e.segmentAreas[2] = {268, 79, 90, 28};
        }

        e.clearButton.setBounds (850, 80, 62, 26);
        e.allFilesButton.setBounds (758, 80, 86, 26);
        e.previousButton.setBounds (e.standalone ? 58 : 370, 79, 28, 28);
        e.nextButton.setBounds (e.standalone ? 86 : 398, 79, 28, 28);
        e.q7Switch.setBounds (768, 500, 140, 26);
        e.adviceViewport.setBounds (e.adviceListArea);
    }
} // namespace

EditorRig::EditorRig (bool standalone)
{
    tal::houseFontsEnabled = true;
    setPalette (true);

    // The wrapper type is picked up while a processor is constructed, so it is set just before and
    // put back just after; otherwise the next processor would be standalone too.
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);

    processor = std::make_unique<LectomatProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    editor = std::make_unique<LectomatEditor> (*processor);
    auto& e = *editor;

    if (e.adviceList == nullptr)
    {
        e.adviceList = std::make_unique<LectomatEditor::AdviceList>();
        // With false the viewport does not own the list; the editor's pointer keeps it.
        e.adviceViewport.setViewedComponent (e.adviceList.get(), false);
        e.adviceViewport.setScrollBarsShown (true, false, true, false);
        e.adviceViewport.setScrollBarThickness (8);
    }

    // Until the editor reads the wrapper type itself.
    e.standalone = standalone;

    // An empty header area means that the editor has not laid itself out; areas it has set are
    // kept.
    if (e.headerArea.isEmpty())
        layOutByHand (e);

    e.applyTheme();
}

EditorRig::~EditorRig()
{
    // The editor refers to the processor, so it has to go first.
    editor.reset();
    setPalette (true);
}

MeasurementRecord exportRecord (float rms, float peak, float noise, float seconds)
{
    MeasurementRecord r;
    r.kind = 2;
    r.finished = true;
    r.pass = 3;
    r.seconds = seconds;
    r.rms = rms;
    r.peak = peak;
    r.truePeak = peak + 0.4f;
    r.noise = noise;
    r.head = 2.0f;
    r.tail = 2.0f;
    r.channels = 1;
    r.sameChannels = true;
    r.sampleRate = 44100.0f;
    r.startSeconds = 0.0f;
    return r;
}

MeasurementRecord fiveFixRecord()
{
    // Against the limits in the advice texts, -27 is under -23 dB, -1 is over -3 dB and -52 is
    // over -60 dB; the longer head and tail add the other two fixes.
    auto r = exportRecord (-27.0f, -1.0f, -52.0f);
    r.head = 7.0f;
    r.tail = 6.2f;
    r.truePeak = 0.3f;
    return r;
}

ResultSnapshot snapshotOf (const MeasurementRecord& record, juce::int64 finishedAt)
{
    ResultSnapshot s;
    s.record = record;
    s.finishedAt = finishedAt;
    s.history = Lectomat::makeHistory();
    return s;
}

juce::int64 todayAt (int hours, int minutes)
{
    // The getters and the constructor both count months from 0, so the month passes through
    // unchanged.
    const auto now = juce::Time::getCurrentTime();
    return juce::Time (now.getYear(), now.getMonth(), now.getDayOfMonth(), hours, minutes, 0, 0, true).toMilliseconds();
}

ViewState exportView (const ResultSnapshot& shown)
{
    ViewState v;
    v.shown = shown;
    v.exportView = true;
    return v;
}

ViewState filesView (const ResultSnapshot& shown, FileType type, const juce::String& name, int index, int count)
{
    ViewState v;
    v.filesView = true;
    v.shown = shown;
    v.whole = shown;
    v.header.type = type;
    v.header.fileName = name;
    v.header.sampleRate = shown.record.sampleRate;
    v.header.channels = shown.record.channels;
    // Copied once the header is filled in, so both carry the same type, rate and channels.
    v.wholeHeader = v.header;
    v.fileName = name;
    v.fileIndex = index;
    v.fileCount = count;
    v.progress = 1.0f;
    return v;
}

AdviceResult adviceOf (const ViewState& view)
{
    if (view.shown.record.kind == 0)
        return {};

    // Only a files view fills in the header, so an export view passes null instead.
    return buildAdvice (view.shown.record, view.shown.history.get(), view.filesView ? &view.header : nullptr);
}

juce::Image paintArea (juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (palette.windowBackground);
    // Moves the origin so that editor coordinates land in the small image: for an area at (24,
    // 484), that point becomes pixel (0, 0).
    g.setOrigin (-area.getPosition());
    paint (g);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, juce::Rectangle<int> area, float x, float y)
{
    // The point is cut to whole pixels before the shift: x = 30.7 in an area starting at 24 reads
    // column 6.
    return image.getPixelAt ((int) x - area.getX(), (int) y - area.getY());
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

    if (d (actual.getRed(), expected.getRed()) <= tolerance && d (actual.getGreen(), expected.getGreen()) <= tolerance
        && d (actual.getBlue(), expected.getBlue()) <= tolerance
        && d (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

void inBothPalettes (const std::function<void (const juce::String& suffix)>& body, LectomatEditor* editor)
{
    const auto use = [editor] (bool dark)
    {
        if (editor == nullptr)
            return setPalette (dark);

        // Going through the editor's theme also refreshes the colours it has copied, which
        // setPalette alone would leave as they were.
        editor->theme = dark ? 0 : 1;
        editor->applyTheme();
    };

    for (const bool dark : {true, false})
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        use (dark);
        body (dark ? "dark" : "light");
    }

    use (true);
}
} // namespace verdicttest
