/*
 * Defines the accessors that hand out the process's shared shaders and compute kernels. Two macros
 * stamp out one function per program, each holding a static shared_ptr that is built from its
 * function names on the first call and returned by reference on later ones. Building goes through
 * the Shader and ComputeKernel constructors, which use the shared graphics device, so that device
 * must be usable by the first call. Calling one accessor creates no other program, and a wrong
 * name therefore shows up only when its own accessor is first used.
 */
#include "engine/gpu/ShaderLib.hpp"

#include "engine/gpu/Shader.hpp"

namespace pemlark::ShaderLib {

// Function-local statics give the thread-safe once-only creation.
#define PEMLARK_SHADER(member, vertex, fragment)                                          \
    const std::shared_ptr<Shader>& member() {                                             \
        static const std::shared_ptr<Shader> shader = std::make_shared<Shader>(vertex, fragment); \
        return shader;                                                                    \
    }
// A kernel's pipeline state is made inside the first call, so that caller waits for it and
// concurrent callers of the same accessor block until it is done. The returned reference stays
// valid until static destruction at exit.
#define PEMLARK_KERNEL(member, function)                                                  \
    const std::shared_ptr<ComputeKernel>& member() {                                      \
        static const std::shared_ptr<ComputeKernel> kernel = std::make_shared<ComputeKernel>(function); \
        return kernel;                                                                    \
    }

// The names are plain strings, so a misspelling compiles and fails at run time. Entries may share
// a function: blit, fxaa and ssaa8 all use blit_vertex and differ in the fragment function, yet
// each gets its own Shader. A new entry also needs its declaration in the header, under the same
// member name.
PEMLARK_SHADER(blit, "blit_vertex", "blit_fragment")
PEMLARK_SHADER(boxBlur9, "blur_vertex", "box_blur_9_fragment")
PEMLARK_SHADER(brushAtlas, "brush_atlas_vertex", "brush_atlas_fragment")
PEMLARK_SHADER(brushCursorOutline, "brush_cursor_outline_vertex", "brush_cursor_outline_fragment")
PEMLARK_SHADER(cameraDarken, "clear_vertex", "camera_darken_fragment")
PEMLARK_SHADER(canvasGrid, "canvas_grid_vertex", "canvas_grid_fragment")
PEMLARK_SHADER(clear, "clear_vertex", "clear_fragment")
PEMLARK_SHADER(clearColor, "clear_vertex", "clear_color_fragment")
PEMLARK_SHADER(clearComposite, "clear_composite_vertex", "clear_composite_fragment")
PEMLARK_SHADER(colorPicker, "color_picker_vertex", "color_picker_fragment")
PEMLARK_SHADER(compositeBlit, "composite_blit_vertex", "composite_blit_fragment")
PEMLARK_SHADER(gaussianBlur, "blur_vertex", "gaussian_blur_fragment")
PEMLARK_SHADER(line, "line_vertex", "line_fragment")
PEMLARK_SHADER(circle, "circle_vertex", "circle_fragment")
PEMLARK_SHADER(marchingLines, "marching_lines_vertex", "marching_lines_fragment")
PEMLARK_SHADER(premultiply, "premultiply_vertex", "premultiply_fragment")
PEMLARK_SHADER(unpremultiply, "premultiply_vertex", "unpremultiply_fragment")
PEMLARK_SHADER(colorPickerTriangle, "color_picker_triangle_vertex", "color_picker_triangle_fragment")
PEMLARK_SHADER(wetMix, "wet_mix_vertex", "wet_mix_fragment")
PEMLARK_SHADER(seamlessTexture, "seamless_texture_vertex", "seamless_texture_fragment")
PEMLARK_SHADER(fill, "fill_vertex", "fill_fragment")
PEMLARK_SHADER(fxaa, "blit_vertex", "fxaa_fragment")
PEMLARK_SHADER(ssaa8, "blit_vertex", "ssaa8_fragment")
PEMLARK_SHADER(pixelate, "effects_blit_vertex", "pixelate_fragment")
PEMLARK_SHADER(chromaKey, "effects_blit_vertex", "chroma_key_fragment")
PEMLARK_SHADER(adjustments, "effects_blit_vertex", "adjustments_fragment")
PEMLARK_SHADER(sharpness, "effects_blit_vertex", "sharpness_fragment")
PEMLARK_SHADER(halftone, "effects_blit_vertex", "halftone_fragment")
PEMLARK_SHADER(drawingGuidesGrid, "drawing_guides_vertex", "drawing_guides_grid_fragment")
PEMLARK_SHADER(drawingGuidesIsometric, "drawing_guides_vertex", "drawing_guides_isometric_fragment")
PEMLARK_SHADER(drawingGuidesPerspective, "drawing_guides_vertex", "drawing_guides_perspective_fragment")
PEMLARK_SHADER(drawingGuidesEllipse, "drawing_guides_vertex", "drawing_guides_ellipse_fragment")
PEMLARK_SHADER(drawingGuidesRectangle, "drawing_guides_vertex", "drawing_guides_rectangle_fragment")
PEMLARK_SHADER(drawingGuidesSymmetry, "drawing_guides_vertex", "drawing_guides_symmetry_fragment")
PEMLARK_SHADER(drawingGuidesRuler, "drawing_guides_ruler_vertex", "drawing_guides_ruler_fragment")

PEMLARK_KERNEL(calculateBoundsChunk, "calculate_bounds_chunk_kernel")
PEMLARK_KERNEL(calculateDifferenceBoundsChunk, "calculate_difference_bounds_chunk_kernel")
PEMLARK_KERNEL(calculateBoundsChunkResolve, "calculate_bounds_chunk_resolve_kernel")

#undef PEMLARK_SHADER
#undef PEMLARK_KERNEL

}  // namespace pemlark::ShaderLib
