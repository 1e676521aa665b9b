<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>top</title></head>
<body style="background:#c33;color:#fff;margin:0;padding:10px">portal top bar</body></html>
