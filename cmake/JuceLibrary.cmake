# JUCE's modules are compiled once, into lectomat_juce. The modules are linked PRIVATE
# so their sources are built here and nowhere else; the module settings and include
# folders are re-exported so every user sees the same configuration.

pkg_check_modules(LECTOMAT_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

add_library(lectomat_juce STATIC)

target_link_libraries(lectomat_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::LECTOMAT_SYSTEM_CODECS)

target_compile_definitions(lectomat_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_PLUGINHOST_VST3=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        # Debug builds send JUCE's assertions through the logger, so the tests can fail on them.
        $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>
    INTERFACE
        $<TARGET_PROPERTY:lectomat_juce,COMPILE_DEFINITIONS>)

target_include_directories(lectomat_juce
    INTERFACE
        $<TARGET_PROPERTY:lectomat_juce,INCLUDE_DIRECTORIES>)

set_target_properties(lectomat_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Three kinds of undefined behaviour in JUCE 7.0.5's own decoders that hostile files reach,
# none of which leaves JUCE's own objects (AddressSanitizer still watches every access):
# its FLAC reader shifts negative samples left, its WAV reader casts unknown channel-mask
# bits to the channel enum, and its MP3 decoder's intensity-stereo step can index past its
# sample array into the decoder's later members. Our own code keeps every check.
if(LECTOMAT_SANITIZE MATCHES "undefined")
    target_compile_options(lectomat_juce PRIVATE -fno-sanitize=shift-base,enum,bounds)
endif()

# Our own layers: JUCE's warning set, as errors only where we ask for it.
add_library(lectomat_warnings INTERFACE)
target_link_libraries(lectomat_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(lectomat_warnings INTERFACE -Wno-missing-field-initializers)

function(lectomat_layer target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    target_link_libraries(${target} PRIVATE lectomat_warnings)
endfunction()
