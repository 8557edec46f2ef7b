# A layer's headers are seen only by the targets that link it. Nothing has the source root on its
# include path; each layer's target has a folder of the build tree instead that holds one link,
# named after the layer, to the layer's folder. "image/rawfile.h" is found through the core's
# folder, and a core file that includes "shell/maindialog.h" finds nothing, so an include upwards
# fails the build instead of passing review. The links are made at configure time from this tree's
# own path, so a copy of the tree configured anywhere gets links of its own.

# qtesk_layer_headers(TARGET PUBLIC|PRIVATE LAYER): TARGET sees the headers of the folder LAYER as
# "LAYER/name.h"; with PUBLIC, so does whatever links TARGET.
function(qtesk_layer_headers target scope layer)
    set(folder ${PROJECT_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${folder}/${layer} SYMBOLIC)
    target_include_directories(${target} ${scope} ${folder})
endfunction()
