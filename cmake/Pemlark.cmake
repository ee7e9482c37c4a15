# Helpers shared by every area's CMakeLists.txt.

set(PEMLARK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# Every UndefinedBehaviorSanitizer finding ends the test that met it. The null and alignment
# checks, which the compiler emits together at every pointer access, are left out: they made the
# instrumented library compile in a third more time, AddressSanitizer stops at a null access too,
# and the fuzz targets (fuzz/, clang's undefined set) check the readers of outside bytes for
# misaligned loads (below).
set(PEMLARK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=null,alignment -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(PEMLARK_FUZZ_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
# The areas no fuzz target links: compiled without the fuzzer's coverage. In the sanitizer build
# with the fuzz targets (PEMLARK_FUZZ) the other areas take the alignment check as well, as the
# fuzz targets always had it (a reader's misaligned loads of outside bytes); their null check is
# left out as everywhere else, AddressSanitizer stopping at a null access (with clang at -O0 the
# two cost a unit of the model 39 % more compile time, the alignment check alone 25 %).
set(PEMLARK_UNFUZZED_AREAS ui root)
# Areas the fuzz targets link that read no outside bytes (the view system, the drawing, geometry
# and effects on values the readers made): without the alignment check either.
set(PEMLARK_UNREAD_AREAS geometry render effects platform_ui platform_dispatch platform_random platform_graphics)
if(PEMLARK_SANITIZE_THREAD)
    set(PEMLARK_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()

# The areas the tests spend their instrumented time in, compiled at -O1 in the sanitizer build,
# their checks still on; the other areas keep the preset's -O0, which compiles faster (an engine
# unit at -O1 takes 2 to 3 times as long). A profile of the screens' slowest tests (the export
# screen's pictures, the effects' agreement, the effects window): the GPU layer (plain,
# PLAIN_WHEN_SANITIZED) 17 to 53 %, the views' layout solver and drawing 8 to 34 % (much of it
# std::vector's accessors, which -O0 leaves as calls), the dispatch pool's bounded spin before a
# worker sleeps 9 to 12 % (a poll at -O0 takes several times as long), the sanitizers' runtime 7 to
# 17 %; render, canvas, geometry and model under 1 % each. Of the longest other programs: io 23 %
# in the pictures' resampling and conversions (platform/image) and 6 % in platform/foundation,
# tools 5 % in platform/image and 3 % in the drawing layer, storage 10 % in the archive, database
# and JSON layers. A platform layer is one unit of a few seconds (image and foundation took 4 and 6
# CPU-seconds more at -O1).
set(PEMLARK_SANITIZE_OPTIMIZED_AREAS platform_ui platform_dispatch platform_image platform_foundation
    platform_compression platform_db platform_json platform_graphics platform_text platform_media
    platform_system platform_random CACHE STRING
    "Areas the sanitizer build compiles at -O1")

# pemlark_optimize_when_sanitized(<files...>): sources of an area, outside the areas above, that the
# sanitizer build compiles at -O1, their checks still on, each a unit of its own: the per-pixel
# and per-record loops the longest tests spend their time in. Called from the area's CMakeLists.txt
# (source properties belong to the folder that defines the target).
function(pemlark_optimize_when_sanitized)
    if(PEMLARK_SANITIZE)
        # A header precompiled at -O0 does not serve a unit at -O1.
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O1 SKIP_UNITY_BUILD_INCLUSION ON
            SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# The test programs whose own code the ASan and UBSan build instruments: the parsers' (support)
# and the runner of the fuzz targets' kept inputs. The other test programs compile their code
# plainly and link the sanitizers' runtime, so the library they drive is checked in full:
# instrumented, a test file compiles in 1.7 times the time, and CI builds the whole suite so on two
# cores (instrumenting platform, core, storage, brush and editor as well took 2.4 CPU-minutes more).
set(PEMLARK_SANITIZED_TEST_CODE support fuzz CACHE STRING
    "Test areas whose own code the sanitizer build instruments")

# pemlark_apply_common(<target> [SANITIZE_AT_LINK_ONLY] [UNFUZZED]): include root, warnings,
# sanitizers. UNFUZZED: code no fuzz target links, compiled without the fuzzer's coverage.
function(pemlark_apply_common target)
    cmake_parse_arguments(PAC "SANITIZE_AT_LINK_ONLY;UNFUZZED" "" "" ${ARGN})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${PEMLARK_WARNINGS})
    if(PEMLARK_SANITIZE OR PEMLARK_SANITIZE_THREAD)
        if(NOT PAC_SANITIZE_AT_LINK_ONLY)
            target_compile_options(${target} PRIVATE ${PEMLARK_SANITIZER_FLAGS})
            # The sanitizer build with clang serves the fuzz targets as well: every instrumented
            # object of an area a fuzz target may link carries the fuzzer's coverage (the
            # sanitizers' runtime answers its hooks in the test programs), the fuzzer's own main is
            # linked only in fuzz/. The coverage costs a unit a quarter more compile time.
            if(PEMLARK_FUZZ AND NOT PAC_UNFUZZED)
                target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
            endif()
        endif()
        target_link_options(${target} PUBLIC ${PEMLARK_SANITIZER_FLAGS})
    elseif(PEMLARK_FUZZ)
        # A build of the fuzz targets alone: coverage and the sanitizers in every object.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${PEMLARK_FUZZ_SANITIZER_FLAGS})
        target_link_options(${target} PUBLIC ${PEMLARK_FUZZ_SANITIZER_FLAGS})
    endif()
endfunction()

# Areas compiled file by file while their files are still being written; the others compile in
# unity batches of eight files. The sanitizer preset, built once from clean in CI, takes sixteen:
# a unit of sixteen files compiles in about four fifths of the time of two units of eight, but an
# edit recompiles the whole unit. Units of 32 saved 11 to 17 % in the model and editor areas but
# only 3 % of the whole instrumented library, while twice as many file-local names meet in a unit.
# The sanitizer preset's test programs take 32: units of sixteen compiled in 8 % less CPU time
# than units of eight, and units of 32 in 14 % less than units of sixteen (the programs of more
# than sixteen files; 597 to 511 CPU-seconds on three cores).
set(PEMLARK_NO_UNITY_AREAS)
set(PEMLARK_UNITY_BATCH_SIZE 8 CACHE STRING "Source files of an area in one unity translation unit")
set(PEMLARK_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Test files of an area in one unity translation unit")

# The sanitizer build's precompiled headers of the upper engine areas: the standard headers and
# the library's headers most of their files include, each group's headers from its lowest area
# and below. The areas of a group compile with the same flags and share one header (ui and root
# lack the null and alignment checks of the others). Parsing headers was 13 to 22 % of a unit of
# these areas; with the headers precompiled the eleven areas compiled in 708 and 770 CPU-seconds
# against 808 and 828 (two cores, no compiler cache). After a change of these lists delete the
# build's cmake_pch.hxx.pch files: the generated header keeps the time stamp of a header it
# names, so the build does not see it change.
set(PEMLARK_PCH_STD_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <limits>
    <map> <memory> <mutex> <optional> <set> <span> <string> <string_view> <unordered_map> <unordered_set>
    <utility> <variant> <vector>)
set(PEMLARK_PCH_MODEL_AREAS model storage thumbnails canvas brush toolkit)
set(PEMLARK_PCH_MODEL_HEADERS
    "${PROJECT_SOURCE_DIR}/platform/foundation/Fatal.hpp"
    "${PROJECT_SOURCE_DIR}/platform/json/Codec.hpp"
    "${PROJECT_SOURCE_DIR}/engine/foundation/Localization.hpp"
    "${PROJECT_SOURCE_DIR}/engine/foundation/Logger.hpp"
    "${PROJECT_SOURCE_DIR}/engine/foundation/Serialization.hpp"
    "${PROJECT_SOURCE_DIR}/engine/foundation/Progress.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/FileIO.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/ResourceManager.hpp"
    "${PROJECT_SOURCE_DIR}/engine/render/RenderQueue.hpp"
    "${PROJECT_SOURCE_DIR}/engine/render/CompositeNodes.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/keyframes/KeyframeData.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/renderdata/UpdateContexts.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/renderdata/LayerRenderContext.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/renderdata/RenderDataSet.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/layers/BaseLayer.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/layers/KeyframePropertyRef.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/layers/LayerKinds.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/clip/AnimationClip.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/clip/AnimationClipManager.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/project/ProjectResources.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/project/Project.hpp")
set(PEMLARK_PCH_EDITOR_AREAS editor tools io)
set(PEMLARK_PCH_EDITOR_HEADERS ${PEMLARK_PCH_MODEL_HEADERS}
    "${PROJECT_SOURCE_DIR}/engine/model/project/ProjectEditState.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/Preferences.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/Theme+Colors.hpp"
    "${PROJECT_SOURCE_DIR}/engine/canvas/Canvas.hpp"
    "${PROJECT_SOURCE_DIR}/engine/canvas/ContinuousGestureRecognizers.hpp"
    "${PROJECT_SOURCE_DIR}/engine/editor/AnimationEditor.hpp"
    "${PROJECT_SOURCE_DIR}/engine/editor/EditorEngine.hpp"
    "${PROJECT_SOURCE_DIR}/engine/editor/history/HistoryManager.hpp"
    "${PROJECT_SOURCE_DIR}/engine/editor/toolhost/Editor.hpp"
    "${PROJECT_SOURCE_DIR}/engine/editor/toolhost/EditorLayerEdits.hpp"
    "${PROJECT_SOURCE_DIR}/engine/editor/toolhost/EditAction+Kinds.hpp")
set(PEMLARK_PCH_SCREENS_AREAS ui root)
set(PEMLARK_PCH_SCREENS_HEADERS ${PEMLARK_PCH_EDITOR_HEADERS}
    "${PROJECT_SOURCE_DIR}/platform/ui/layout/LayoutConstraint.hpp"
    "${PROJECT_SOURCE_DIR}/platform/ui/controls/Label.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/Theme+Metrics.hpp"
    "${PROJECT_SOURCE_DIR}/engine/toolkit/icons/Icon.hpp"
    "${PROJECT_SOURCE_DIR}/engine/toolkit/controls/Button.hpp"
    "${PROJECT_SOURCE_DIR}/engine/ui/ScreensEngine.hpp")

# pemlark_area_pch(<name> <target>): the area's share of a group's precompiled header.
function(pemlark_area_pch name target)
    foreach(group MODEL EDITOR SCREENS)
        if(name IN_LIST PEMLARK_PCH_${group}_AREAS)
            get_property(owner GLOBAL PROPERTY PEMLARK_AREA_PCH_${group})
            if(owner)
                target_precompile_headers(${target} REUSE_FROM ${owner})
            else()
                target_precompile_headers(${target} PRIVATE ${PEMLARK_PCH_STD_HEADERS} ${PEMLARK_PCH_${group}_HEADERS})
                set_property(GLOBAL PROPERTY PEMLARK_AREA_PCH_${group} ${target})
            endif()
        endif()
    endforeach()
endfunction()

# pemlark_area(<name> [PLAIN_WHEN_SANITIZED] SOURCES <files...>): one object library of the
# pemlark shared library. Highway's files (+Simd.cpp) include themselves once per target and
# never share a unit.
# PLAIN_WHEN_SANITIZED: the sanitizer build compiles the area into the library without the
# sanitizers' checks (their runtime still takes its allocations), and once more with them into
# pemlark_instrumented, the library of the test programs that test the area (pemlark_test's
# INSTRUMENTED). For the areas whose code runs for every pixel of the screens' tests.
function(pemlark_area name)
    cmake_parse_arguments(PA "PLAIN_WHEN_SANITIZED" "" "SOURCES" ${ARGN})
    if(NOT PA_SOURCES)
        # An area whose first files are still to come.
        set(empty ${CMAKE_CURRENT_BINARY_DIR}/pemlark_${name}_empty.cpp)
        file(WRITE ${empty} "")
        set(PA_SOURCES ${empty})
    endif()
    set(targets pemlark_${name})
    set(plain FALSE)
    if(PA_PLAIN_WHEN_SANITIZED AND PEMLARK_SANITIZE)
        set(plain TRUE)
        list(APPEND targets pemlark_${name}_instrumented)
        set_property(GLOBAL APPEND PROPERTY PEMLARK_PLAIN_AREAS pemlark_${name})
    endif()
    foreach(target ${targets})
        add_library(${target} OBJECT ${PA_SOURCES})
        if(NOT name IN_LIST PEMLARK_NO_UNITY_AREAS)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PEMLARK_UNITY_BATCH_SIZE})
            foreach(source ${PA_SOURCES})
                if(source MATCHES "\\+Simd\\.cpp$")
                    set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                        SKIP_PRECOMPILE_HEADERS ON)
                endif()
            endforeach()
        endif()
        if(plain AND target STREQUAL "pemlark_${name}")
            pemlark_apply_common(${target} SANITIZE_AT_LINK_ONLY)
            # The sanitizers' stacks walk its frames too.
            target_compile_options(${target} PRIVATE -fno-omit-frame-pointer)
        else()
            if(name IN_LIST PEMLARK_UNFUZZED_AREAS)
                pemlark_apply_common(${target} UNFUZZED)
            else()
                pemlark_apply_common(${target})
                if(PEMLARK_SANITIZE AND PEMLARK_FUZZ AND NOT name IN_LIST PEMLARK_UNREAD_AREAS)
                    target_compile_options(${target} PRIVATE -fsanitize=alignment)
                endif()
            endif()
            if(PEMLARK_SANITIZE AND name IN_LIST PEMLARK_SANITIZE_OPTIMIZED_AREAS)
                target_compile_options(${target} PRIVATE -O1)
            endif()
            if(PEMLARK_SANITIZE)
                pemlark_area_pch(${name} ${target})
            endif()
        endif()
        target_link_libraries(${target} PUBLIC Threads::Threads)
    endforeach()
    set_property(GLOBAL APPEND PROPERTY PEMLARK_AREAS pemlark_${name})
endfunction()

# pemlark_area_targets(<name> <out>): the area's object libraries (with its instrumented copy),
# for the settings of the area's own CMakeLists.txt.
function(pemlark_area_targets name out)
    set(targets pemlark_${name})
    if(TARGET pemlark_${name}_instrumented)
        list(APPEND targets pemlark_${name}_instrumented)
    endif()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The areas with the instrumented copies in place of the plain ones.
function(pemlark_instrumented_areas areas out)
    get_property(plain GLOBAL PROPERTY PEMLARK_PLAIN_AREAS)
    set(result)
    foreach(a ${areas})
        if(a IN_LIST plain)
            list(APPEND result ${a}_instrumented)
        else()
            list(APPEND result ${a})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links every area into the one shared library.
function(pemlark_link_library)
    get_property(areas GLOBAL PROPERTY PEMLARK_AREAS)
    add_library(pemlark SHARED)
    target_link_libraries(pemlark PUBLIC ${areas})
    pemlark_apply_common(pemlark)
    # The library's calls of its own functions bind inside it when it is linked, not by a symbol
    # lookup as each process starts: with the vtables' entries that is 60 % of the relocations the
    # loader resolves by name (357,000 to 147,000 in the sanitizer build).
    target_link_options(pemlark PRIVATE -Wl,-Bsymbolic-functions)
    get_property(plain GLOBAL PROPERTY PEMLARK_PLAIN_AREAS)
    if(plain)
        pemlark_instrumented_areas("${areas}" instrumented)
        add_library(pemlark_instrumented SHARED)
        target_link_libraries(pemlark_instrumented PUBLIC ${instrumented})
        pemlark_apply_common(pemlark_instrumented)
        target_link_options(pemlark_instrumented PRIVATE -Wl,-Bsymbolic-functions)
    endif()
endfunction()

# The library's and the test kit's headers that most test files include (each in 35 to 95 of
# them), precompiled once for the programs that link the whole library.
set(PEMLARK_TEST_ENGINE_HEADERS
    "${PROJECT_SOURCE_DIR}/tests/testkit/TestShell.hpp"
    "${PROJECT_SOURCE_DIR}/tests/testkit/MainQueue.hpp"
    "${PROJECT_SOURCE_DIR}/tests/testkit/Prerequisite.hpp"
    "${PROJECT_SOURCE_DIR}/platform/dispatch/Dispatch.hpp"
    "${PROJECT_SOURCE_DIR}/platform/json/Json.hpp"
    "${PROJECT_SOURCE_DIR}/platform/ui/window/Window.hpp"
    "${PROJECT_SOURCE_DIR}/platform/ui/controls/Label.hpp"
    "${PROJECT_SOURCE_DIR}/engine/foundation/Localization.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/ResourceManager.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/clip/AnimationClip.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/project/ProjectResources.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/layers/pixel/PixelLayer.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/layers/group/GroupLayer.hpp"
    "${PROJECT_SOURCE_DIR}/engine/editor/history/HistoryManager.hpp")

# pemlark_test(<area> [BELOW <engine areas...>] [INSTRUMENTED] [SHARDS <n>] [COST <seconds>]
#              [ENVIRONMENT <NAME=value...>] SOURCES <files...>):
# one GoogleTest binary per area, linked with the test kit (tests/testkit) and compiling only its
# own area's files. With BELOW the binary links the platform layers and the named engine
# areas themselves instead of the whole library, so building it (the sanitizer build of CI)
# compiles no more than it tests. INSTRUMENTED: in the sanitizer build the program links the
# library whose every area is instrumented, the PLAIN_WHEN_SANITIZED ones too (pemlark_area);
# a BELOW program always takes their instrumented copies.
# One ctest entry runs the binary; with SHARDS, n entries "<area>/1".."<area>/n" each run every
# n-th test, so that a long program shares the machine's cores with the others. COST, the
# program's seconds under the sanitizers on two cores (all shards together, as a CI run measured
# them), lets ctest start the long ones first in a fresh build (later runs order by the times
# ctest records); a program without one would start last.
function(pemlark_test area)
    cmake_parse_arguments(PT "INSTRUMENTED" "SHARDS;COST" "SOURCES;BELOW;ENVIRONMENT" ${ARGN})
    if(NOT PT_SOURCES)
        return()
    endif()
    find_package(GTest REQUIRED)
    add_executable(${area}_tests ${PT_SOURCES})
    if(PEMLARK_SANITIZE AND NOT area IN_LIST PEMLARK_SANITIZED_TEST_CODE)
        pemlark_apply_common(${area}_tests SANITIZE_AT_LINK_ONLY)
    else()
        pemlark_apply_common(${area}_tests)
    endif()
    # all_tests: every test program and what it links, without the benchmarks (scripts/test).
    if(NOT TARGET all_tests)
        add_custom_target(all_tests)
    endif()
    add_dependencies(all_tests ${area}_tests)
    if(DEFINED PT_BELOW OR "BELOW" IN_LIST ARGN)
        get_property(areas GLOBAL PROPERTY PEMLARK_AREAS)
        set(linked)
        foreach(a ${areas})
            string(REGEX REPLACE "^pemlark_" "" short ${a})
            if(short MATCHES "^platform_" OR short IN_LIST PT_BELOW)
                list(APPEND linked ${a})
            endif()
        endforeach()
        pemlark_instrumented_areas("${linked}" linked)
        target_link_libraries(${area}_tests PRIVATE pemlark_testkit_platform ${linked} GTest::gtest GTest::gmock GTest::gtest_main)
    else()
        set(library pemlark)
        if(PT_INSTRUMENTED AND TARGET pemlark_instrumented)
            set(library pemlark_instrumented)
        endif()
        target_link_libraries(${area}_tests PRIVATE pemlark_testkit ${library} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    # The test kit's fonts in place of the machine's (tests/testkit/fonts.conf).
    target_link_libraries(${area}_tests PRIVATE pemlark_test_fonts)
    # Test code itself needs no more than light optimisation (the library keeps its own level);
    # -O3 made a test file's compile a third longer. Instrumented for the sanitizers it needs
    # none: -O0 compiles it in two thirds of the time of -O1.
    if(PEMLARK_SANITIZE)
        target_compile_options(${area}_tests PRIVATE -O0)
    else()
        target_compile_options(${area}_tests PRIVATE -O1)
    endif()
    # GoogleTest's headers dominate the compile time of small test files; the standard headers
    # the test units include beyond them took a unit of sixteen files another 5 %. The programs
    # compiled with the same flags share one precompiled header: each compiling its own took
    # 8 to 11 s apiece.
    # Programs that link the whole library also take the library's and the test kit's headers
    # most test files include.
    set(pch_group engine)
    if(PEMLARK_SANITIZE AND area IN_LIST PEMLARK_SANITIZED_TEST_CODE)
        set(pch_group sanitized)
    elseif(DEFINED PT_BELOW OR "BELOW" IN_LIST ARGN)
        set(pch_group plain)
    endif()
    # Some programs take -pthread from the packages they link: all take it, so that the shared
    # header stays valid for each (it is not used where _REENTRANT differs).
    target_compile_options(${area}_tests PRIVATE -pthread)
    get_property(pch_owner GLOBAL PROPERTY PEMLARK_TEST_PCH_${pch_group})
    if(pch_owner)
        target_precompile_headers(${area}_tests REUSE_FROM ${pch_owner})
    else()
        target_precompile_headers(${area}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <algorithm>
            <bitset> <chrono> <cmath> <deque> <filesystem> <fstream> <functional> <future> <list> <memory> <numeric>
            <optional> <random> <span> <thread> <unordered_map> <unordered_set>)
        if(pch_group STREQUAL engine)
            target_precompile_headers(${area}_tests PRIVATE ${PEMLARK_TEST_ENGINE_HEADERS})
        endif()
        set_property(GLOBAL PROPERTY PEMLARK_TEST_PCH_${pch_group} ${area}_tests)
    endif()
    # Eight test files a translation unit compile in about a third of their separate time.
    set_target_properties(${area}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PEMLARK_TEST_UNITY_BATCH_SIZE})
    # GTEST_BRIEF: a failing program's output is its failures, not a line for every test that passed.
    set(environment "PEMLARK_RESOURCES=${PROJECT_SOURCE_DIR}/resources;PEMLARK_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
        "PEMLARK_TEST_TOOLS=${PROJECT_SOURCE_DIR}/tests/tools"
        "GTEST_BRIEF=1" "FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/tests/testkit/fonts.conf" ${PT_ENVIRONMENT})
    if(PEMLARK_SANITIZE_THREAD)
        list(APPEND environment "TSAN_OPTIONS=halt_on_error=1 suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
    elseif(PEMLARK_SANITIZE OR PEMLARK_FUZZ)
        target_compile_definitions(${area}_tests PRIVATE PEMLARK_TESTS_SANITIZED=1)
        # clang's runtime gives every thread a fake stack of 11 MB for the use-after-return check,
        # which gcc's never did: a reader's child held to 50 MB more (the hostile-file table) ran
        # out of address space for a thread's. Freed blocks wait in a quarantine of 32 MB rather
        # than the runtime's 256 before their memory is used again: with 256 the screens' and
        # sessions' processes, which free whole pictures a frame, took a third more system time
        # (fresh pages for what the quarantine held), 5 to 6 % more CPU time a shard, and half as
        # much again of peak memory.
        list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
             "ASAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/asan.supp:malloc_context_size=5:detect_stack_use_after_return=0:quarantine_size_mb=32"
             "UBSAN_OPTIONS=print_stacktrace=1")
    endif()
    if(NOT PT_SHARDS OR PT_SHARDS LESS 2)
        add_test(NAME ${area} COMMAND ${area}_tests)
        set_tests_properties(${area} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900)
        if(PT_COST)
            set_tests_properties(${area} PROPERTIES COST ${PT_COST})
        endif()
        return()
    endif()
    foreach(shard RANGE 1 ${PT_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${area}/${shard} COMMAND ${area}_tests)
        set_tests_properties(${area}/${shard} PROPERTIES TIMEOUT 900
            ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${PT_SHARDS};GTEST_SHARD_INDEX=${index}")
        if(PT_COST)
            math(EXPR cost "${PT_COST} / ${PT_SHARDS}")
            set_tests_properties(${area}/${shard} PROPERTIES COST ${cost})
        endif()
    endforeach()
endfunction()

# The library's headers that nine or more benchmark files include (beyond those above).
set(PEMLARK_BENCH_ENGINE_HEADERS
    "${PROJECT_SOURCE_DIR}/platform/ui/core/Compositor.hpp"
    "${PROJECT_SOURCE_DIR}/platform/ui/core/MediaTime.hpp"
    "${PROJECT_SOURCE_DIR}/engine/foundation/Progress.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/ProjectConfig.hpp"
    "${PROJECT_SOURCE_DIR}/engine/core/Threads.hpp"
    "${PROJECT_SOURCE_DIR}/engine/gpu/BufferHeap.hpp"
    "${PROJECT_SOURCE_DIR}/engine/gpu/GraphicsDevice.hpp"
    "${PROJECT_SOURCE_DIR}/engine/gpu/RenderTarget.hpp"
    "${PROJECT_SOURCE_DIR}/engine/gpu/Texture.hpp"
    "${PROJECT_SOURCE_DIR}/engine/gpu/TextureLoader.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/clip/AnimationClipManager.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/layers/vector/VectorLayer.hpp"
    "${PROJECT_SOURCE_DIR}/engine/model/project/Project.hpp"
    "${PROJECT_SOURCE_DIR}/engine/render/RenderQueue.hpp"
    "${PROJECT_SOURCE_DIR}/engine/render/Renderer.hpp"
    "${PROJECT_SOURCE_DIR}/engine/render/TargetNodes.hpp"
    "${PROJECT_SOURCE_DIR}/engine/canvas/Canvas.hpp"
    "${PROJECT_SOURCE_DIR}/engine/storage/ProjectLibrary.hpp"
    "${PROJECT_SOURCE_DIR}/engine/storage/ProjectManager.hpp"
    "${PROJECT_SOURCE_DIR}/engine/root/Engine.hpp")

# pemlark_bench(<name> SOURCES <files...> [PKG_CONFIG <modules...>] [PACKAGES <packages...>]
#               [LINK <libraries...>]): a Google Benchmark program; never run by ctest. The peers it
# measures against link in: pkg-config modules, and libraries of the CMake packages found.
function(pemlark_bench name)
    cmake_parse_arguments(PB "" "" "SOURCES;PKG_CONFIG;PACKAGES;LINK" ${ARGN})
    if(NOT PB_SOURCES)
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${name} ${PB_SOURCES})
    # all_benches: every benchmark program. CI builds it in the sanitizer build, only so that no
    # benchmark stops compiling or linking; there its own code compiles plainly at -O0.
    if(NOT TARGET all_benches)
        add_custom_target(all_benches)
    endif()
    add_dependencies(all_benches ${name})
    if(PEMLARK_SANITIZE)
        pemlark_apply_common(${name} SANITIZE_AT_LINK_ONLY)
        target_compile_options(${name} PRIVATE -O0)
    else()
        pemlark_apply_common(${name})
    endif()
    target_link_libraries(${name} PRIVATE pemlark_testkit pemlark benchmark::benchmark)
    if(PB_PKG_CONFIG)
        string(TOUPPER "${name}_PEERS" peers)
        pkg_check_modules(${peers} REQUIRED IMPORTED_TARGET ${PB_PKG_CONFIG})
        # A peer's -fopenmp (libmypaint, MagickCore) stays out: the libraries bring their own OpenMP
        # runtime (libgomp); clang's -fopenmp would link LLVM's, which Debian's clang lacks, and a
        # unit compiled with it could not take the shared precompiled header.
        foreach(property INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS)
            get_target_property(options PkgConfig::${peers} ${property})
            if(options)
                list(REMOVE_ITEM options -fopenmp)
                set_target_properties(PkgConfig::${peers} PROPERTIES ${property} "${options}")
            endif()
        endforeach()
        target_link_libraries(${name} PRIVATE PkgConfig::${peers})
    endif()
    foreach(package IN LISTS PB_PACKAGES)
        find_package(${package} REQUIRED)
    endforeach()
    target_link_libraries(${name} PRIVATE ${PB_LINK})
    # Every benchmark program shares one precompiled header of Google Benchmark's and the standard
    # headers they include.
    target_compile_options(${name} PRIVATE -pthread)
    get_property(pch_owner GLOBAL PROPERTY PEMLARK_BENCH_PCH)
    if(pch_owner)
        target_precompile_headers(${name} REUSE_FROM ${pch_owner})
    else()
        target_precompile_headers(${name} PRIVATE <benchmark/benchmark.h> <string> <vector> <algorithm> <chrono>
            <cmath> <cstring> <filesystem> <fstream> <functional> <memory> <numeric> <optional> <random> <span>
            <thread> <unordered_map>)
        # In the sanitizer build, which only checks that they compile and link, the library's and
        # the test kit's headers the test programs precompile too, and the library's headers
        # that nine or more benchmark files include: the 74 files compiled and linked in 306
        # CPU-seconds with the test programs' headers alone, in 246 with these.
        if(PEMLARK_SANITIZE)
            target_precompile_headers(${name} PRIVATE ${PEMLARK_TEST_ENGINE_HEADERS}
                ${PEMLARK_BENCH_ENGINE_HEADERS})
        endif()
        set_property(GLOBAL PROPERTY PEMLARK_BENCH_PCH ${name})
    endif()
    set_property(GLOBAL APPEND PROPERTY PEMLARK_BENCHES ${name})
endfunction()
