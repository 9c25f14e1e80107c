module quillfen

go 1.19
